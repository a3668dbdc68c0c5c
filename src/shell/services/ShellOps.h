#pragma once
// The desktop's file services: opening with the associated program, copying, moving,
// renaming, the trash and the folder browser.
#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace qm {

// Opens a file (or a web address) with the program the desktop associates with it,
// through the desktop's opener (xdg-open), without waiting for it: false at once when
// there is nothing to open; otherwise failed is called later, from the event loop, when
// the opener could not start or found no program.
bool OpenWithAssociatedProgram(const std::string& pathOrUrl, std::function<void()> failed = {});
// A web page in the desktop's browser; "Aucun programme associé à ce format !" when the
// desktop has none.
void OpenPage(const std::string& url);

// Neither ever replaces an existing target, even one that appears while they run, and
// neither leaves a partial file behind: a copy is written beside the target under a
// temporary name and only then given the target's name. A copy keeps the source's
// permissions and modification time. false on failure or when the target exists.
bool CopyFileTo(const std::string& source, const std::string& target);
// Moves (or renames) a regular file, across file systems too (copy, then the source
// removed; when the source cannot be removed the copy is taken back).
bool MoveFileTo(const std::string& source, const std::string& target);

// Sends the file to the desktop's trash (the freedesktop trash of the user's data
// folder), after a confirmation when asked; false when refused or when it could not be
// moved.
bool DeleteToRecycleBin(const std::string& name, bool confirm);

// The desktop's folder chooser (folders only) owned by the active window, titled title
// and starting at initial; the chosen folder, whatever its length, empty when
// cancelled.
std::string BrowseForFolder(const std::string& title, const std::string& initial);
// What every folder button beside a field runs: the chooser titled with the field's
// label (its caption without "&" and the closing ":"), starting at the field's folder;
// the chosen folder, empty when cancelled.
std::string ChooseFolderForField(const QLabel* label, const QLineEdit& field);

}  // namespace qm
