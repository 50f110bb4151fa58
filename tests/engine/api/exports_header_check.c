/* Compiled as C: the public header must be usable from C as it stands. */
#include "ringova_engine.h"

const char* ringova_header_check_version(void);

const char* ringova_header_check_version(void) {
    RingovaCallHangupCbk hangup = 0;
    SetCallHangupCbk(hangup);
    return GetLibraryVersion();
}
