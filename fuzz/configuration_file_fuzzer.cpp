// The configuration reader over any bytes: it never crashes, and whatever it made of
// them is saved as a file that reads back without an error.
#include <cstdint>
#include <cstdlib>

#include "configuration_file.h"
#include "global_phone_variables.h"

namespace {

class NoTexts : public TTextSource {
  public:
    QString GetText(const QString&) const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoTexts texts;
    TGlobalPhoneVariables vars(QStringLiteral("/nonexistent"), texts, 0);
    TConfigurationFile file(vars, nullptr);
    file.LoadText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QByteArray saved = file.SaveText();

    TGlobalPhoneVariables again(QStringLiteral("/nonexistent"), texts, 0);
    TConfigurationFile reread(again, nullptr);
    if (!reread.LoadText(saved).Error.isEmpty()) std::abort();
    if (reread.SaveText() != saved) std::abort();
    return 0;
}
