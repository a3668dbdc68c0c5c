#pragma once
// Modules are loaded in a helper process first.
//
// A module of the user's folders (a plug-in, the .8bf bridge, a translation module) runs
// code as it is loaded: the loader maps its pages and relocates them, and its
// constructors and those of what it needs run. A file cut short (an interrupted copy)
// makes the loader read pages past the file's end (SIGBUS), and a constructor may fault.
// Inside the loader, the fault guard of PluginFault.h cannot help: jumping out of it
// would leave the loader's lock held and its own error handling pointing at a dead
// frame, so the next load or exception would hang or crash. Such a module would end the
// editor at every start.
//
// So before the editor loads a module file, the module checker "quillomatic-probe"
// (modules/probe/ModuleProbe.c) loads it and unloads it in a process of its own: a
// module that ends that process is left out, and the user told which file and why.
// The verdict holds for the file as it is (its device, inode, size and times): the
// file is not checked again until it changes. The bridge's listing of its filters,
// which may load further files, is checked the same way, once per start.
//
// Without the checker beside the program (or in lib/quillomatic), modules load
// unchecked, as the loader alone would, and the standard error stream says so once.
#include <string>
#include <vector>

namespace qm {

enum class TModuleCheck {
  Loads,        // the checker loaded and unloaded it (or it could not be checked)
  DoesNotLoad,  // the loader refuses it (not a library, another processor, a missing
                // dependency, no listing entry): skipped as before, silently
  Ends,         // it ended the checker: left out
};

struct TModuleVerdict {
  TModuleCheck Check = TModuleCheck::Loads;
  int Signal = 0;    // the signal that ended the checker (Ends)
  int ExitCode = 0;  // its exit code when it ended another way (Ends, Signal 0)
  // Why it was left out: the signal's name ("SIGBUS"), or "exit" and the code.
  std::string Why() const;
};

// The files checked in one checker process (a second one for what follows a file that
// ended the first), their verdicts in order. Files checked and unchanged since are not
// loaded again.
std::vector<TModuleVerdict> CheckModules(const std::vector<std::string>& files);
// One file.
TModuleVerdict CheckModule(const std::string& file);
// The bridge loaded and made to list the files with folder as the current directory.
TModuleVerdict CheckBridgeListing(const std::string& bridge, const std::string& folder,
                                  const std::vector<std::string>& files);

// Tells the user that the module of that file was left out, and why (the module fault
// message), once per file as it is: a second report of the same file says nothing.
// Nothing for a signal of 0.
void ReportModuleLeftOut(const std::string& file, int signal);
void ReportModuleLeftOut(const std::string& file, const TModuleVerdict& verdict);

}  // namespace qm
