/*
 * Translates key codes by looking them up in three constant hash tables. mainTable takes in the
 * entries of modifierTable, while keypadTable is keyed by the codes that mainTable produces, so a
 * keypad lookup has to follow a main lookup. secondKeyCode combines the modifier and keypad
 * lookups with a rule for Shift. The tables are function-local statics, filled during static
 * initialisation and only read afterwards.
 */
#include "ViewKeys.h"

#include <unordered_map>

namespace nl::view {

namespace {

using Table = std::unordered_map<int, int>;

const Table& modifierTable()
{
    static const Table table = {
        {0x01000020, 0xFFE1}, {0x01000021, 0xFFE3}, {0x01000024, 0xFFE5},
        {0x01000022, 0xFFE7}, {0x01000023, 0xFFE9}, {0x01000053, 0xFFEB},
        {0x01000054, 0xFFEC}, {0x01000056, 0xFFED}, {0x01000057, 0xFFEE},
    };
    return table;
}

const Table& mainTable()
{
    static const Table table = [] {
        Table t;
        for (int k = 0x20; k <= 0x40; ++k) {
            t[k] = k;
        }
        for (int k = 0x5B; k <= 0x60; ++k) {
            t[k] = k;
        }
        for (int k = 0x7B; k <= 0x7E; ++k) {
            t[k] = k;
        }
        // Letters come out in lower case: 0x41 gives 0x61. secondKeyCode brings the upper case
        // back under Shift.
        for (int k = 0x41; k <= 0x5A; ++k) {
            t[k] = k + 0x20;
        }
        // The run ends at 0x01000052, which gives 0xFFE0, just before the codes that modifierTable
        // covers.
        for (int i = 0; i < 35; ++i) {
            t[0x01000030 + i] = 0xFFBE + i;
        }
        const std::pair<int, int> named[] = {
            {0x01000003, 0xFF08}, {0x01000001, 0xFF09}, {0x0100000B, 0xFF0B}, {0x01000004, 0xFF0D},
            {0x01000005, 0xFF0D}, {0x01000008, 0xFF13}, {0x01000026, 0xFF14}, {0x0100000A, 0xFF15},
            {0x01000000, 0xFF1B}, {0x01000007, 0xFFFF}, {0x01000010, 0xFF50}, {0x01000012, 0xFF51},
            {0x01000013, 0xFF52}, {0x01000014, 0xFF53}, {0x01000015, 0xFF54}, {0x01000061, 0xFF55},
            {0x01000016, 0xFF55}, {0x01000062, 0xFF56}, {0x01000017, 0xFF56}, {0x01000011, 0xFF57},
            {0x01010000, 0xFF60}, {0x01000009, 0xFF61}, {0x01020003, 0xFF62}, {0x01000006, 0xFF63},
            {0x01000123, 0xFF65}, {0x01000124, 0xFF66}, {0x01000055, 0xFF67}, {0x01000092, 0xFF68},
            {0x01000122, 0xFF68}, {0x01000063, 0xFF69}, {0x01020001, 0xFF69}, {0x01000058, 0xFF6A},
            {0x0100117E, 0xFF7E}, {0x01000025, 0xFF7F},
        };
        // Some targets repeat, such as 0xFF0D for two keys, so the table cannot be inverted.
        for (const auto& [qt, osgKey] : named) {
            t[qt] = osgKey;
        }
        for (const auto& [qt, osgKey] : modifierTable()) {
            t[qt] = osgKey;
        }
        return t;
    }();
    return table;
}

const Table& keypadTable()
{
    static const Table table = [] {
        Table t = {
            {0x0020, 0xFF80}, {0xFF09, 0xFF89}, {0xFF0D, 0xFF8D}, {0xFF63, 0xFF9E}, {0xFFFF, 0xFF9F},
            {0x3D, 0xFFBD},   {0x2A, 0xFFAA},   {0x2B, 0xFFAB},   {0x2D, 0xFFAD},   {0x2F, 0xFFAF},
        };
        for (int i = 0; i < 4; ++i) {
            t[0xFFBE + i] = 0xFF91 + i;
        }
        for (int k = 0xFF50; k <= 0xFF58; ++k) {
            t[k] = k + 0x45;
        }
        // Digits move up by 0xFF80: 0x31 gives 0xFFB1.
        for (int k = 0x30; k <= 0x39; ++k) {
            t[k] = k + 0xFF80;
        }
        return t;
    }();
    return table;
}

int lookUp(const Table& table, int key)
{
    // 0 can mean "not found" because no table holds it as a value.
    const auto it = table.find(key);
    return it == table.end() ? 0 : it->second;
}

// Built before main, as the view's key handling expects.
const bool kTablesBuilt = (mainTable(), keypadTable(), true);

} // namespace

int mainKeyCode(int qtKey)
{
    (void)kTablesBuilt;
    return lookUp(mainTable(), qtKey);
}

int modifierKeyCode(int qtKey)
{
    return lookUp(modifierTable(), qtKey);
}

int keypadKeyCode(int osgKey)
{
    return lookUp(keypadTable(), osgKey);
}

// The order of the tests is the rule: a modifier key wins over the keypad, and the keypad over
// Shift. A keypad key without an entry falls through, so 97 with Shift still gives 65.
int secondKeyCode(int qtKey, int mainCode, bool keypad, bool shift)
{
    if (const int m = modifierKeyCode(qtKey); m != 0) {
        return m;
    }
    if (keypad) {
        if (const int k = keypadKeyCode(mainCode); k != 0) {
            return k;
        }
    }
    if (shift && mainCode >= 97 && mainCode <= 122) {
        return mainCode - 32;
    }
    return mainCode;
}

} // namespace nl::view
