/* LORVAN: the card driver library's C interface.
 *
 * Every card reached by cardbench goes through these functions. Any library
 * exporting them with this ABI can take the stand-in's place: on Linux put
 * another libLORVAN.so.1 first on the library path (or choose it with
 * update-alternatives when installed from the packages), on Windows put
 * another LORVAN.dll (exporting the plain names of LORVAN.def) beside the
 * program.
 *
 * All functions use the cdecl convention (the caller removes the arguments).
 * On 32-bit x86 Windows that has to be spelled out; everywhere else the
 * platform's C convention already is cdecl-equivalent. */
#ifndef LORVAN_H
#define LORVAN_H

#include <stdint.h>

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define LORVAN_CALL __cdecl
#else
#  define LORVAN_CALL
#endif

/* On Windows, LORVAN.def names the exports, and the programs call through
 * the import library's stubs rather than __declspec(dllimport): code built
 * once then links against LORVAN.dll and against a test's static fake. */
#if defined(_WIN32)
#  define LORVAN_API
#elif defined(LORVAN_BUILDING)
#  define LORVAN_API __attribute__((visibility("default")))
#else
#  define LORVAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Cards are numbered from 0 to GetNumCards() - 1. */
LORVAN_API int32_t  LORVAN_CALL GetNumCards(void);

/* Statuses: 0 means the value was stored; anything else is a driver error. */
LORVAN_API uint32_t LORVAN_CALL QueryCardID(int32_t card, uint32_t *id);
LORVAN_API uint32_t LORVAN_CALL QueryCardBase(int32_t card, uint32_t *base);

/* Absolute I/O ports, 8, 16 and 32 bits wide. The 8-bit read returns 16 bits. */
LORVAN_API void     LORVAN_CALL OutPortB(uint32_t port, uint8_t value);
LORVAN_API void     LORVAN_CALL OutPort(uint32_t port, uint16_t value);
LORVAN_API void     LORVAN_CALL OutPortL(uint32_t port, uint32_t value);
LORVAN_API uint16_t LORVAN_CALL InPortB(uint32_t port);
LORVAN_API uint16_t LORVAN_CALL InPort(uint32_t port);
LORVAN_API uint32_t LORVAN_CALL InPortL(uint32_t port);

/* Ports relative to a card's base address. */
LORVAN_API void     LORVAN_CALL RelOutPortB(int32_t card, uint32_t port, uint8_t value);
LORVAN_API void     LORVAN_CALL RelOutPort(int32_t card, uint32_t port, uint16_t value);
LORVAN_API void     LORVAN_CALL RelOutPortL(int32_t card, uint32_t port, uint32_t value);
LORVAN_API uint16_t LORVAN_CALL RelInPortB(int32_t card, uint32_t port);
LORVAN_API uint16_t LORVAN_CALL RelInPort(int32_t card, uint32_t port);
LORVAN_API uint32_t LORVAN_CALL RelInPortL(int32_t card, uint32_t port);

/* Block the calling thread until the card's interrupt comes or the wait fails.
 * WaitForIRQData also receives the bytes delivered with the interrupt
 * (cardbench always asks for 3); they are valid only when it returns 0. */
LORVAN_API uint32_t LORVAN_CALL WaitForIRQ(int32_t card);
LORVAN_API uint32_t LORVAN_CALL WaitForIRQData(int32_t card, uint32_t count, uint8_t *data);

#ifdef __cplusplus
}
#endif

#endif /* LORVAN_H */
