#pragma once

#include <QString>

// Writes a configuration into the data directory home that gives the client one SIP
// account, alice in the domain 127.0.0.1, whose host is a peer on 127.0.0.1:peerPort (no
// registrar in between), with G.711 first in the codec list, as baresip offers it. False
// when the file could not be written.
bool WritePeerAccountHome(const QString& home, int peerPort);
