#pragma once

// Qt key codes to the viewer's (osgGA) key codes, as the event filter
// forwards key events. 0 means the key has no code and is not forwarded.
namespace nl::view {

int mainKeyCode(int qtKey);
int modifierKeyCode(int qtKey);
int keypadKeyCode(int osgKey);
// The second code of a key event (the key without modifiers, in the
// viewer's terms): the modifier code, the keypad code with the keypad
// modifier, the upper-case letter with Shift, else the main code.
int secondKeyCode(int qtKey, int mainCode, bool keypad, bool shift);

} // namespace nl::view
