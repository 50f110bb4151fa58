#include "media/device_source_tables.h"

#include <algorithm>
#include <utility>

namespace CrvMedia {

DeviceSourceTables::DeviceSourceTables(uint32_t deviceRate,
                                       SampleRateConverterFactory makeConverter)
    : deviceRate_(deviceRate), makeConverter_(std::move(makeConverter)) {}

Result DeviceSourceTables::Attach(int32_t table, MediaStreamSource* source) {
    if (source == nullptr || table < 0 || table >= kTableCount) return Result::InvalidArgument;
    MediaSourceTable& target = tables_[table];
    if (target.Count() == MediaSourceTable::kCapacity) return Result::NotAvailable;
    if (source->GetSampleRate() > deviceRate_ && source->GetSampleRate() <= rateCeiling_) {
        for (MediaSourceTable& each : tables_)
            each.SetDeviceRate(source->GetSampleRate(), makeConverter_);
        deviceRate_ = source->GetSampleRate();
    }
    return target.Attach(source, deviceRate_, makeConverter_);
}

Result DeviceSourceTables::Detach(int32_t table, int32_t sourceId) {
    if (table < 0 || table >= kTableCount) return Result::NotAvailable;
    return tables_[table].Detach(sourceId);
}

bool DeviceSourceTables::AllEmpty() const {
    return std::all_of(tables_.begin(), tables_.end(),
                       [](const MediaSourceTable& each) { return each.Count() == 0; });
}

}  // namespace CrvMedia
