#pragma once
// An editable list of numbers (a font size, a brush size): the user picks an item or
// types a number, and what he types is what the list holds. The toolkit's inline
// completion is off (typing "2" over "24" must not read 24), and a printable key other
// than a digit is refused with a beep, whether it reaches the list or its edit.
class QComboBox;

namespace qm {

void MakeNumberList(QComboBox& box);

}  // namespace qm
