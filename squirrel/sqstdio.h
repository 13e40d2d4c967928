/* sqstdio.h - io library: file objects, script loading and closure files. */
#ifndef SQSTDIO_H
#define SQSTDIO_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SQ_SEEK_CUR 0
#define SQ_SEEK_END 1
#define SQ_SEEK_SET 2

/* A file handle of the io library, from sqstd_fopen or sqstd_getfile (not a C FILE*); use it
   only through the sqstd_f* functions. File names go through the path converter. */
typedef void *SQFILE;

SQUIRREL_API SQFILE sqstd_fopen(const SQChar *filename, const SQChar *mode);
SQUIRREL_API SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQUIRREL_API SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQUIRREL_API SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin); /* 0 on success */
SQUIRREL_API SQInteger sqstd_ftell(SQFILE file);
SQUIRREL_API SQInteger sqstd_fflush(SQFILE file);
SQUIRREL_API SQInteger sqstd_fclose(SQFILE file);
SQUIRREL_API SQInteger sqstd_feof(SQFILE file);
/* The name the file was opened with; "" for a handle made from C. */
SQUIRREL_API const SQChar *sqstd_fname(SQFILE file);

SQUIRREL_API SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own);
SQUIRREL_API SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file);

SQUIRREL_API SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror);
SQUIRREL_API SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror);
SQUIRREL_API SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename);

SQUIRREL_API SQRESULT sqstd_register_iolib(HSQUIRRELVM v);

/* Turns a file name (ispath true) or a command line of the io and system
   libraries into the form the system takes (the engine: CP932 to UTF-8 with
   '/'). Writes at most outsize bytes, NUL included, to out and returns the
   length of the whole result without the NUL (a result that did not fit is
   asked for again with room for it); negative: keep the text as it is. */
typedef SQInteger (*SQSTDPATHCONVERTER)(const SQChar *text, SQBool ispath, SQChar *out, SQInteger outsize);
/* Sets the converter for the whole process, before scripts run; null (the
   default) passes the bytes as they are. */
SQUIRREL_API void sqstd_setpathconverter(SQSTDPATHCONVERTER f);

/* Told when the io or system library fails to create, write, rename or
   remove a file: one line, "NAME: cannot write: REASON", names in the form
   the path converter gives them; a file once, however often its writes
   fail. Opening a missing file to read it, or removing one, is not told:
   scripts probe for files. What scripts see (results, errors) does not
   change. */
typedef void (*SQSTDFILEFAILUREHOOK)(const SQChar *text);
/* Sets the hook for the whole process; null (the default) tells nobody. */
SQUIRREL_API void sqstd_setfilefailurehook(SQSTDFILEFAILUREHOOK f);

#ifdef __cplusplus
}
#endif

#endif
