#pragma once

/* The archive function interface: hierarchical directories of typed one-dimensional arrays stored in
 * a family of files. Handles are small ints (-1 on failure); failures also set the process-wide error
 * variable that _zqda_errno() points at.
 *
 * Threads. Each open archive has its own lock, which every call on its handle holds; the table of
 * handles is locked only for the instant a handle is looked up or a slot taken or given back. What
 * is safe from several threads:
 * - Independent archives: yes, and their calls run side by side. Each thread may open, write, read
 *   and close its own handles.
 * - The error code: it is one variable for the whole process, set by failures (and cleared by the
 *   opening functions, zqda_test, zqda_fsize and zqda_gethandle). Read it right after the failing
 *   call, on the same thread; a call on another thread in between may overwrite it, and clearing it
 *   on one thread races with calls on the others. The report level, too, holds for every thread.
 * - One handle shared between threads: every function is safe (calls on it take turns), but a
 *   handle has one current directory, so a sequence that depends on it (zqda_cd, then zqda_query and
 *   zqda_read by relative names; a zqda_opendir .. zqda_closedir walk) needs the caller's own lock
 *   around the whole sequence.
 * - Texts returned as `const char*` live in a per-thread buffer until the calling thread's next call
 *   of this interface.
 *
 * Names and paths. Name components are cut to 63 bytes. Directories at most 4096 levels below the
 * root are made; zqda_cd and zqda_write refuse a deeper one with code 12 and write nothing, so every
 * archive that is written without an error code opens again. Directory paths in the file and link
 * targets may have any length.
 *
 * Redefinitions. When an archive is read, a later definition at a path replaces an earlier one of
 * another kind (a directory where a link or variable was, or a variable where a directory was), and
 * no error code is set. The writer produces this in mode 1, where a flush prunes what it wrote from
 * the tree: zqda_cd through the name of a link written before the flush makes a directory of that
 * name (in modes 2 and 3 the link is still in the tree and is followed), and the archive reads back
 * with that directory, as the writer saw it.
 *
 * Failed writes. An archive's first failed write, flush or member switch stays, as a stream's error
 * indicator does: every later zqda_write, zqda_cd, zqda_flush, zqda_nextfile and zqda_setmaxsize on
 * the handle answers -1 with that failure's code and writes nothing, and zqda_close answers -1 with
 * it (closing the files and freeing the handle all the same). What such an archive holds is in the
 * writers' documentation.
 *
 * Other writers' archives. A variable whose symbol-table name is longer than 63 bytes or holds a
 * path is found under the path it names and read from where its record says. A name that names no
 * variable (empty, ".", "..", a directory, longer than 255 bytes, holding a NUL byte) ends the
 * reading of that member's tables with code 4; what its earlier tables listed stays readable. */

#include <stddef.h>
#include <stdint.h>

#include <zqreader/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Type ids: 1 "I*1", 2 "I*2", 3 "I*4", 4 "I*8", 5 "U*1", 6 "U*2", 7 "U*4", 8 "U*8", 9 "R*4", 10 "R*8",
 * 11 "LINK"; 12..22 are aliases ("int", "short", "long", "uint", "ushort", "ulong", "float", "double",
 * "integer", "real", "double precision"). */
enum {
    ZQDA_I1 = 1,
    ZQDA_I2 = 2,
    ZQDA_I4 = 3,
    ZQDA_I8 = 4,
    ZQDA_U1 = 5,
    ZQDA_U2 = 6,
    ZQDA_U4 = 7,
    ZQDA_U8 = 8,
    ZQDA_R4 = 9,
    ZQDA_R8 = 10,
    ZQDA_LINK = 11,
    ZQDA_INT = 12,
    ZQDA_SHORT = 13,
    ZQDA_LONG = 14,
    ZQDA_UINT = 15,
    ZQDA_USHORT = 16,
    ZQDA_ULONG = 17,
    ZQDA_FLOAT = 18,
    ZQDA_DOUBLE = 19,
    ZQDA_INTEGER = 20,
    ZQDA_REAL = 21,
    ZQDA_DOUBLE_PRECISION = 22
};

/* Open modes: 0 read, 1 write (family created afresh), 2 read-write (continue the last member),
 * 3 write-read (as 1, everything written stays readable), 4 append (continue, or create). */
enum { ZQDA_READONLY = 0, ZQDA_WRITEONLY = 1, ZQDA_READWRITE = 2, ZQDA_WRITEREAD = 3, ZQDA_APPEND = 4 };

/* A directory listing (zqda_opendir .. zqda_closedir). */
typedef struct ZQDADir ZQDADir;

/* Creating, writing and closing. */
ZQREADER_API int zqda_open(const char* path, int mode);
ZQREADER_API int zqda_open_aes(const char* path, int mode, const char* key);
/* zqda_cd: 12 for a path it cannot enter (a variable on the way, deeper than the limit), 7 for a
 * null path. */
ZQREADER_API int zqda_cd(int handle, const char* path);
ZQREADER_API long long zqda_write(int handle, int type_id, const char* name, size_t count, const void* data);
ZQREADER_API int zqda_flush(int handle);
ZQREADER_API size_t zqda_fsize(int handle);
ZQREADER_API int zqda_filenum(int handle);
ZQREADER_API int zqda_nextfile(int handle);
ZQREADER_API int zqda_setmaxsize(int handle, size_t size);
ZQREADER_API int zqda_nextopen(int handle);
ZQREADER_API int zqda_close(int handle);

/* Opening for reading and reading. */
ZQREADER_API int zqda_test(const char* path);
ZQREADER_API int zqda_test_aes(const char* path, const char* key);
ZQREADER_API int zqda_open_many(const char* const* paths, int count);
ZQREADER_API int zqda_open_many_aes(const char* const* paths, int count, const char* key);
ZQREADER_API long long zqda_read(int handle, int type_id, const char* name, size_t offset, size_t count, void* buffer);
ZQREADER_API long long zqda_lread(int handle, int type_id, const char* name, size_t offset, size_t count, void* buffer);

/* Queries and listing. */
ZQREADER_API void zqda_query(int handle, const char* name, int* type_id, size_t* length);
ZQREADER_API void zqda_lquery(int handle, const char* name, int* type_id, size_t* length);
ZQREADER_API void zqda_queryvar(int handle, const char* name, int* type_id, size_t* length, int* filenum);
ZQREADER_API ZQDADir* zqda_opendir(int handle, const char* path);
/* name: a caller buffer of at least 64 bytes. */
ZQREADER_API void zqda_readdir(ZQDADir* dir, char* name, int* type_id, size_t* length, int* filenum);
ZQREADER_API void zqda_closedir(ZQDADir* dir);
ZQREADER_API const char* zqda_getpwd(int handle);
ZQREADER_API uint64_t zqda_totalmemory(int handle);
ZQREADER_API int zqda_getmode(int handle);
ZQREADER_API void zqda_setreportlevel(int level);
ZQREADER_API int zqda_type_size(int type_id);
ZQREADER_API int zqda_type_narrow(int type_id);

/* Reopening and family names. */
ZQREADER_API int zqda_reopen(const char* path, int filenum, size_t offset, int mode);
ZQREADER_API int zqda_fopen(const char* path, int filenum, size_t offset, int mode, int handle);
ZQREADER_API const char* zqda_getname(int handle);
ZQREADER_API const char* zqda_getbasename(int handle);
ZQREADER_API int zqda_gethandle(const char* filename);

/* Errors. */
ZQREADER_API int* _zqda_errno(void);
ZQREADER_API void zqda_perror(const char* prefix);

#ifdef __cplusplus
}
#endif
