#pragma once
// The program's texts back to their built-in state between the cases of a test.
#include "platform/texts/UiTexts.h"

namespace qm {

inline void ResetTextTable() { static_cast<TTextTable*>(ProgramTextTable())->Reset(); }

}  // namespace qm
