/* The archive interface as a C host includes it. */
#include <zqreader/zqda.h>

int main(void) {
    int handle = zqda_open("absent.zqda", ZQDA_READONLY);
    if (handle < 0) zqda_perror("zqda_open");
    return handle < 0 ? 0 : zqda_close(handle);
}
