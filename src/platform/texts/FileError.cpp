/*
 * Turns a TFileError into the text the user reads, with the message and any known system reason
 * both taken from the text table, and writes failures and warnings to the standard error stream.
 */
#include "platform/texts/FileError.h"

#include <cerrno>
#include <cstdio>

#include "platform/core/Messages.h"
#include "platform/core/Stream.h"
#include "platform/texts/Format.h"

namespace qm {

std::string SystemErrorReason(int code) {
  switch (code) {
    case ENOENT:
    // Error numbers that mean the same thing to the user share one text; any other number gives an
    // empty reason.
    case ENOTDIR: return Tr(TextId::GetTrDlgSysNoFolder);
    case EROFS: return Tr(TextId::GetTrDlgSysReadOnlyMedium);
    case EACCES:
    case EPERM: return Tr(TextId::GetTrDlgSysNoPermission);
    case kFolderNotWritable: return Tr(TextId::GetTrDlgSysNoFolderPermission);
    case ENOSPC:
    case EDQUOT: return Tr(TextId::GetTrDlgSysDiskFull);
    case ENAMETOOLONG: return Tr(TextId::GetTrDlgSysNameTooLong);
    case EISDIR:
    case EINVAL: return Tr(TextId::GetTrDlgSysNotAFile);
    default: return {};
  }
}

std::string WithSystemReason(const std::string& message, int code) {
  const std::string why = SystemErrorReason(code);
  // The reason follows a carriage return, which puts it on its own line.
  return why.empty() ? message : message + "\r" + why;
}

std::string FileErrorText(const TFileError& error) {
  if (!error) return {};
  // The program's own format texts ("TrFixFmt…") are formatted too.
  const bool format = IsFormatEntry(*error.Message) || TextName(*error.Message).starts_with("TrFixFmt");
  if (!format) return WithSystemReason(Tr(*error.Message), error.SystemError);
  // Numbers the error lacks are passed as 0, so the format always receives four numbers after the
  // file name.
  const auto n = [&](size_t i) -> int64_t { return i < error.Numbers.size() ? error.Numbers[i] : 0; };
  return WithSystemReason(Format(*error.Message, {error.FileName, n(0), n(1), n(2), n(3)}), error.SystemError);
}

void ShowFileError(const TFileError& error) {
  if (error) ShowMessageDialog(FileErrorText(error), mtError, mbOK);
}

void LogFileError(const TFileError& error) {
  if (!error || error.Reason.empty()) return;
  // An error without a file name is logged under "(memory)".
  std::fprintf(stderr, "%s: %s\n", error.FileName.empty() ? "(memory)" : error.FileName.c_str(),
               error.Reason.c_str());
}

void LogFileWarnings(const std::string& fileName, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) std::fprintf(stderr, "%s: warning: %s\n", fileName.c_str(), w.c_str());
}

}  // namespace qm
