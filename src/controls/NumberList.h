#pragma once
// An editable list of numbers (a font size, a brush size): the user picks an item or
// types a number, and what he types is what the list holds. The toolkit's inline
// completion is off (typing "2" over "24" must not read 24), and a printable key other
// than a digit ("0" to "9": the digits of other scripts are no number here) is refused
// with a beep, whether it reaches the list or its edit. A text put in otherwise (a
// paste, a drop, an input method) is judged as if typed: refused whole, with the beep,
// when it holds anything but digits. The list is wide enough to show its largest value.
class QComboBox;

namespace qm {

void MakeNumberList(QComboBox& box, int largest);

}  // namespace qm
