#pragma once

#include <QString>
#include <vector>

// Writes a configuration into the data directory home that gives the client one SIP
// account, alice in the domain 127.0.0.1, whose host is a peer on 127.0.0.1:peerPort (no
// registrar in between), with G.711 first in the codec list, as baresip offers it. False
// when the file could not be written. With accountCodecs the account has its own codec
// list: exactly these codec ids, in this order.
bool WritePeerAccountHome(const QString& home, int peerPort,
                          const std::vector<int>& accountCodecs = {});

// The same account at a registrar on 127.0.0.1:registrarPort instead, with its password
// (written in clear, as a user may, and read as such), registered on start-up.
bool WriteRegistrarAccountHome(const QString& home, int registrarPort, const QString& password);
