// Every public header at once, as a host compiles it with its own warnings on.
#include <zqreader/zqreader.h>
