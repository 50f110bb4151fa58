#include "media/payload_table.h"

namespace CrvMedia {

const std::array<PayloadTableEntry, kPayloadTableSize> PayloadTable = {{
    {0, "PCMU", 8000, 20, 0},
    {3, "GSM", 8000, 20, 0},
    {4, "G723", 8000, 30, 0},
    {5, "DVI4", 8000, 0, 0},
    {6, "DVI4", 16000, 0, 0},
    {7, "LPC", 8000, 0, 0},
    {8, "PCMA", 8000, 20, 0},
    {9, "G722", 8000, 0, 0},
    {10, "L16", 44100, 0, 0},
    {11, "L16", 44100, 0, 0},
    {12, "QCELP", 8000, 0, 0},
    {13, "CN", 8000, 0, 0},
    {14, "MPA", 90000, 0, 0},
    {15, "G728", 8000, 0, 0},
    {16, "DVI4", 11025, 0, 0},
    {17, "DVI4", 22050, 0, 0},
    {18, "G729", 8000, 10, 0},
    {25, "CelB", 90000, 0, 0},
    {26, "JPEG", 90000, 0, 0},
    {28, "nv", 90000, 0, 0},
    {31, "H261", 90000, 0, 0},
    {32, "MPV", 90000, 0, 0},
    {33, "MP2T", 90000, 0, 0},
    {34, "H263", 90000, 0, 0},
    {110, "speex", 8000, 20, 1},
    {111, "speex", 16000, 20, 1},
    {112, "speex", 32000, 20, 1},
    {97, "iLBC", 8000, 30, 1},
    {98, "iLBC", 8000, 20, 1},
    {101, "telephone-event", 8000, 0, 1},
    // The G.726 placeholder has no codec; payload type 255 cannot be mistaken for
    // u-law by anyone who looks a row up by payload type.
    {255, "", 0, 0, 0},
}};

const PayloadTableEntry* FindPayloadEntry(CodecId id) {
    const auto index = static_cast<std::size_t>(id);
    return index < PayloadTable.size() ? &PayloadTable[index] : nullptr;
}

}  // namespace CrvMedia
