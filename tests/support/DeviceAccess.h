#pragma once
// What the tests and benchmarks read of the devices' private state, through the
// TestAccess each class befriends. Header only, no test framework.
#include "devices/batch/AutoForm.h"
#include "devices/printing/PrintLayout.h"

namespace qm {

template <>
struct TestAccess<TAutoForm> {
  static const TBatchReport& LastReport(const TAutoForm& f) { return f.report_; }
  static TNewImgForm* RunDocument(const TAutoForm& f) { return f.document_; }
};
// The report of the last run.
inline const TBatchReport& LastReport(const TAutoForm& f) { return TestAccess<TAutoForm>::LastReport(f); }
// The run's document window (null until its first output).
inline TNewImgForm* RunDocument(const TAutoForm& f) { return TestAccess<TAutoForm>::RunDocument(f); }
// Goes to a page as its tab does; false when the page refused.
inline bool ChangePage(TAutoForm& f, int page) {
  f.PageControl->setCurrentIndex(page);
  return f.CurrentPage() == page;
}

template <>
struct TestAccess<TPrintLayout> {
  static double PreviewRatio(const TPrintLayout& l) { return l.ratio_; }
};
// The preview's scale.
inline double PreviewRatio(const TPrintLayout& l) { return TestAccess<TPrintLayout>::PreviewRatio(l); }

}  // namespace qm
