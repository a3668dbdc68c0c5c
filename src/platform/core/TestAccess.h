#pragma once
// A class whose private state the tests read names TestAccess<itself> its friend; the
// tests alone define the specialisation. The program never uses it.
namespace qm {
template <class T>
struct TestAccess;
}  // namespace qm
