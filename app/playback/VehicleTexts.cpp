#include "VehicleTexts.h"
#include "TextEncoding.h"

namespace {

// A fixed field of the recorder's bytes, cut at its end when it carries no terminator.
template <size_t N>
QString FieldText(const char (&field)[N])
{
    return AnsiToWide(field, N);
}

} // namespace

VehicleTexts VehicleTexts::FromTerminal(const TerminalInfo& info)
{
    VehicleTexts texts;
    texts.terminal = FieldText(info.text1);
    texts.company = FieldText(info.text2);
    texts.plate = FieldText(info.text3);
    texts.driver = FieldText(info.text4);
    return texts;
}

QString VehicleTexts::CompanyAndDriver() const
{
    return company.isEmpty() ? driver : company + QStringLiteral(", ") + driver;
}
