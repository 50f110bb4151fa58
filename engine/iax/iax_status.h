#pragma once

namespace Iax {

// What a request to the IAX2 layer answers. The layer stands alone (its tests
// and fuzz targets use it without the engine), so it keeps its own statuses;
// the call manager above decides what each means for its callers.
enum class Status {
    kOk,
    // A null pointer, a value out of range, or a text (dial string, host,
    // key) that does not parse.
    kInvalidArgument,
    // The session is not the running layer's (never made, destroyed, or the
    // layer is down), or is in no state for the request: no peer yet for a
    // message, a peer already for a new call.
    kNoSession,
    // The layer could not carry it out: a host that does not resolve, a frame
    // too long or that the socket refused, a random or cipher step that failed.
    kFailed,
};

}  // namespace Iax
