#pragma once

#include <QString>

// What the update endpoint answered, read against the running versions: the newest
// client version, a comma, the newest engine version, a comma, the download address.
struct TUpdateResponse {
    // The client's own version as the endpoint compares it.
    static constexpr const char* kClientVersion = "2.00";

    bool Available = false;
    // Only an http or https address is ever offered to the user's browser.
    QString Address;

    // A field that does not parse signals nothing; only the first two fields count.
    // engineVersion must be a decimal integer (the engine's version text).
    static TUpdateResponse Parse(const QString& response, long long engineVersion);
};
