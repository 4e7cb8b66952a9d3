/*
 * tirvex95.h - interface of the anti-virus plug-in Tirvex95.HXP for hosts.
 *
 * The plug-in is a 32-bit Windows DLL. Every entry point uses the stdcall
 * convention, takes only 32-bit parameters and (but for HXP_GetName and
 * HXP_GetVersion, which return a count of characters) returns a result code.
 * Load it with LoadLibraryA and look the functions up by name or ordinal, or
 * link against an import library made from Tirvex95.def.
 *
 * Usable from C and C++. Nothing here needs <windows.h>.
 */
#ifndef TIRVEX95_H
#define TIRVEX95_H

#include <stdint.h>

#if defined(_WIN32)
#define HXP_API __stdcall
#else
#define HXP_API /* the portable core is also built on other systems for tests */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result code of every entry point but HXP_GetName and HXP_GetVersion. */
typedef int32_t HXP_RESULT;

#define RESULT_OK            ((HXP_RESULT)0)  /* done, or the file was found clean; a service is offered */
#define RESULT_VIRUS         ((HXP_RESULT)1)  /* the scanner reported a virus in the file */
#define RESULT_NOT_SUPPORTED ((HXP_RESULT)-1) /* the service is not offered */
#define RESULT_NOT_CURED     ((HXP_RESULT)-2) /* after a cure, the re-check did not find the file clean */
#define RESULT_FAILED        ((HXP_RESULT)-3) /* no verdict was obtained */

struct IStream; /* the COM IStream of <objidl.h>; never used by the plug-in */

/* Pointer-sized values the plug-in never reads; hosts may pass anything. */
typedef uintptr_t HXP_VALUE;

/*
 * HXP_GetName and HXP_GetVersion copy the plug-in's display name or version
 * text into buffer and return a count of characters:
 *  - size counts characters WITHOUT the terminating NUL: up to size + 1 bytes
 *    are written (size characters and a NUL), so a buffer of N bytes is passed
 *    as size N - 1, never as sizeof buffer;
 *  - a null buffer, or a size of 0 or less, writes nothing and returns the
 *    text's length (the length query);
 *  - otherwise the result is the number of characters written before the NUL;
 *    a result equal to size may mean that the text was cut, which only the
 *    length query tells.
 * Nothing after the NUL is written.
 */

/* Ordinals are fixed by the module definition and given here for hosts that import by ordinal. */
HXP_RESULT HXP_API HXP_Initialize(void);                                                      /* @17 */
HXP_RESULT HXP_API HXP_Uninitialize(void);                                                    /* @16 */
int32_t    HXP_API HXP_GetName(char *buffer, int32_t size);    /* writes up to size + 1 bytes    @15 */
int32_t    HXP_API HXP_GetVersion(char *buffer, int32_t size); /* writes up to size + 1 bytes    @14 */
HXP_RESULT HXP_API HXP_SetCfgData(HXP_VALUE data, HXP_VALUE size);                            /* @13 */
HXP_RESULT HXP_API HXP_GetCfgData(HXP_VALUE data, HXP_VALUE size);                            /* @12 */
HXP_RESULT HXP_API HXP_GetStatus(void);                                                       /* @11 */
HXP_RESULT HXP_API HXP_Setup(void);                                                           /* @10 */
HXP_RESULT HXP_API HXP_MemoryChecking(void);                                                  /* @9  */
HXP_RESULT HXP_API HXP_FileChecking(void);                                                    /* @8  */
HXP_RESULT HXP_API HXP_StreamChecking(void);                                                  /* @7  */
HXP_RESULT HXP_API HXP_CheckFile(const char *fileName, HXP_VALUE reserved);                   /* @6  */
HXP_RESULT HXP_API HXP_CureFile(const char *fileName, HXP_VALUE reserved);                    /* @5  */
HXP_RESULT HXP_API HXP_CheckMemory(HXP_VALUE memory, HXP_VALUE size, HXP_VALUE reserved);     /* @4  */
HXP_RESULT HXP_API HXP_CureMemory(HXP_VALUE memory, HXP_VALUE size, HXP_VALUE reserved);      /* @3  */
HXP_RESULT HXP_API HXP_CheckStream(struct IStream *stream, HXP_VALUE reserved);               /* @2  */
HXP_RESULT HXP_API HXP_CureStream(struct IStream *source, struct IStream *target,
                                  HXP_VALUE reserved);                                        /* @1  */

/* Pointer types for hosts that look the entry points up with GetProcAddress:
 * HXP_Name_Fn points to HXP_Name, e.g.
 *   HXP_CheckFile_Fn check = (HXP_CheckFile_Fn)GetProcAddress(module, "HXP_CheckFile");
 */
typedef HXP_RESULT (HXP_API *HXP_Initialize_Fn)(void);
typedef HXP_RESULT (HXP_API *HXP_Uninitialize_Fn)(void);
typedef int32_t    (HXP_API *HXP_GetName_Fn)(char *buffer, int32_t size);
typedef int32_t    (HXP_API *HXP_GetVersion_Fn)(char *buffer, int32_t size);
typedef HXP_RESULT (HXP_API *HXP_SetCfgData_Fn)(HXP_VALUE data, HXP_VALUE size);
typedef HXP_RESULT (HXP_API *HXP_GetCfgData_Fn)(HXP_VALUE data, HXP_VALUE size);
typedef HXP_RESULT (HXP_API *HXP_GetStatus_Fn)(void);
typedef HXP_RESULT (HXP_API *HXP_Setup_Fn)(void);
typedef HXP_RESULT (HXP_API *HXP_MemoryChecking_Fn)(void);
typedef HXP_RESULT (HXP_API *HXP_FileChecking_Fn)(void);
typedef HXP_RESULT (HXP_API *HXP_StreamChecking_Fn)(void);
typedef HXP_RESULT (HXP_API *HXP_CheckFile_Fn)(const char *fileName, HXP_VALUE reserved);
typedef HXP_RESULT (HXP_API *HXP_CureFile_Fn)(const char *fileName, HXP_VALUE reserved);
typedef HXP_RESULT (HXP_API *HXP_CheckMemory_Fn)(HXP_VALUE memory, HXP_VALUE size, HXP_VALUE reserved);
typedef HXP_RESULT (HXP_API *HXP_CureMemory_Fn)(HXP_VALUE memory, HXP_VALUE size, HXP_VALUE reserved);
typedef HXP_RESULT (HXP_API *HXP_CheckStream_Fn)(struct IStream *stream, HXP_VALUE reserved);
typedef HXP_RESULT (HXP_API *HXP_CureStream_Fn)(struct IStream *source, struct IStream *target,
                                                HXP_VALUE reserved);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TIRVEX95_H */
