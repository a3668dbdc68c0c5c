#pragma once
// A host interface the sample's window implements: Heard is defined again by it,
// NeverHeard by nobody (the road does nothing), Count answers by itself; nobody
// derives from TLonely.
class THost {
 public:
  virtual ~THost() = default;
  virtual void Heard(int /*what*/) {}
  virtual void NeverHeard(int /*what*/) {}
  virtual int Count() { return 0; }
};

class TLonely {
 public:
  virtual void Alone() {}
};

class TWindow : public THost {
 public:
  void Heard(int what) override;
};
