/*
 * Finds the scanner model that belongs to a serial number by comparing characters at fixed
 * positions with a table of short texts. findRule cuts the pieces out of the serial and walks the
 * table; the two public functions take the index or the name from the rule it returns, or fall
 * back to the unknown values. The table is constant and no other state is shared, so calls may
 * come in any order.
 */
#include "UtilModel.h"

#include <initializer_list>

namespace util {
namespace {

struct ModelRule
{
    // Selects the piece a rule is compared with, positions counted from 0: characters 13 to 15, 14
    // to 15, or 14 alone. The comparison is for equality, so a text of another length never
    // matches.
    enum Kind { Code, TwoChars, OneChar };
    Kind kind;
    std::initializer_list<const char*> texts;
    // Not unique: the three rules with index 20 differ only in their names.
    int index;
    const char* name;
};

// The rules use 0 to 23, so a new rule must not take this number.
constexpr int kUnknownIndex = 24;

// Tested from the top; the first rule that holds decides.
const ModelRule kRules[] = {
    {ModelRule::Code, {"0A3", "2A3"}, 0, "KEV"},
    {ModelRule::Code, {"0A4", "0A5"}, 1, "KEV2"},
    {ModelRule::Code, {"3A5"}, 4, "MORVAPIX"},
    {ModelRule::Code, {"0A6"}, 2, "TOSK"},
    {ModelRule::Code, {"1A4"}, 5, "VUR_1"},
    {ModelRule::Code, {"0H1"}, 6, "BOLTERWYN"},
    {ModelRule::Code, {"0H3"}, 7, "BOLTERWYN2"},
    {ModelRule::Code, {"1H4"}, 21, "BOLTERWYN2_PRO"},
    {ModelRule::Code, {"2A5"}, 8, "GLIMTPLUS"},
    {ModelRule::Code, {"1H1"}, 9, "GLIMTPRO"},
    {ModelRule::TwoChars, {"D1"}, 10, "PELTRIGON08"},
    {ModelRule::TwoChars, {"D2"}, 11, "PELTRIGON20"},
    {ModelRule::TwoChars, {"D3"}, 12, "PELTRIGON50"},
    {ModelRule::Code, {"0M1", "1M1", "2M1"}, 20, "QUENDA"},
    {ModelRule::Code, {"1M2", "2M2"}, 20, "QUENDA PRO"},
    {ModelRule::Code, {"2M3"}, 20, "QUENDA PLUS"},
    {ModelRule::OneChar, {"M"}, 13, "DUNLA"},
    {ModelRule::Code, {"0A7"}, 14, "VELTA"},
    {ModelRule::Code, {"0A8", "2A8"}, 15, "KEV3"},
    {ModelRule::Code, {"3A8"}, 22, "KEV3 Plus"},
    {ModelRule::Code, {"0A9"}, 16, "CORBALT"},
    {ModelRule::Code, {"0AA", "1AA"}, 19, "VELTA 2"},
    {ModelRule::Code, {"0AB", "1AB"}, 3, "TOSK 2"},
    {ModelRule::Code, {"0K0"}, 17, "TRACKER"},
    {ModelRule::Code, {"1A8"}, 18, "TRACKER_S"},
    {ModelRule::Code, {"0L1", "3L1"}, 23, "Tovani"},
};

// Characters [first, first + count) of the serial, fewer when it is
// shorter: a short serial simply matches nothing.
std::string part(const std::string& serial, std::size_t first, std::size_t count)
{
    // substr throws std::out_of_range when first lies beyond the end, hence the test before it.
    return first < serial.size() ? serial.substr(first, count) : std::string();
}

const ModelRule* findRule(const std::string& serial)
{
    if (serial.empty()) {
        return nullptr;
    }
    const std::string code = part(serial, 13, 3);
    const std::string two = part(serial, 14, 2);
    const std::string one = part(serial, 14, 1);
    // Order matters where pieces overlap: code "2M3" meets its own rule before the one-character
    // "M", while "3M1" fits no Code rule and falls through to "M".
    for (const ModelRule& rule : kRules) {
        const std::string& probe = rule.kind == ModelRule::Code ? code : rule.kind == ModelRule::TwoChars ? two : one;
        for (const char* text : rule.texts) {
            if (probe == text) {
                return &rule;
            }
        }
    }
    return nullptr;
}

} // namespace

int modelIndexFromSerial(const std::string& serial)
{
    const ModelRule* rule = findRule(serial);
    return rule ? rule->index : kUnknownIndex;
}

std::string modelNameFromSerial(const std::string& serial)
{
    const ModelRule* rule = findRule(serial);
    return rule ? rule->name : std::string();
}

} // namespace util
