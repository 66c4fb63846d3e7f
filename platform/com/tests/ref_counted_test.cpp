// The shared reference count and QueryInterface of the runtime's objects.
#include <gtest/gtest.h>

#include "quorlin/platform/ref_counted.h"

namespace {

using quorlin::com::Offers;
using quorlin::com::RefCounted;

// Three interface ids; the third is a second name for ISecond.
constexpr IID IID_FIRST{0x1d0c4a61, 0x5b0e, 0x4c5e, {0x8a, 0x31, 0x02, 0x6e, 0x4f, 0x9b, 0x11, 0x01}};
constexpr IID IID_SECOND{0x1d0c4a61, 0x5b0e, 0x4c5e, {0x8a, 0x31, 0x02, 0x6e, 0x4f, 0x9b, 0x11, 0x02}};
constexpr IID IID_SECOND_ALIAS{0x1d0c4a61, 0x5b0e, 0x4c5e, {0x8a, 0x31, 0x02, 0x6e, 0x4f, 0x9b, 0x11, 0x03}};

// The protected destructor stops deletion through an interface pointer.
struct IFirst : IUnknown {
  virtual int first() = 0;

 protected:
  ~IFirst() = default;
};
struct ISecond : IUnknown {
  virtual int second() = 0;

 protected:
  ~ISecond() = default;
};

class Both final : public RefCounted<Offers<IFirst, IID_FIRST>, Offers<ISecond, IID_SECOND, IID_SECOND_ALIAS>> {
 public:
  explicit Both(bool& destroyed) : destroyed_(destroyed) {}
  int first() override { return 1; }
  int second() override { return 2; }

 private:
  // The private destructor leaves Release as the only way to destroy the object; it records that
  // destruction happened.
  ~Both() override { destroyed_ = true; }
  bool& destroyed_;
};

TEST(RefCounted, EachIidReachesItsInterfaceAndTheLastReleaseDestroys) {
  bool destroyed = false;
  Both* object = new Both(destroyed);
  IFirst* first = object;
  ISecond* second = object;
  // The two bases must sit at different addresses, so the pointer comparisons can show which base
  // a query returned.
  ASSERT_NE(static_cast<void*>(first), static_cast<void*>(second)) << "the test needs two distinct bases";
  struct Case {
    IUnknown* asked;
    const IID& iid;
    void* expected;
  };
  // Each id is asked through both bases, and IID_IUnknown resolves to the first listed base,
  // whichever base is asked.
  const Case cases[] = {
      {first, IID_FIRST, first},          {second, IID_FIRST, first},   {first, IID_SECOND, second},
      {second, IID_SECOND_ALIAS, second}, {second, IID_IUnknown, first}, {first, IID_IUnknown, first},
  };
  // One reference comes from new, and each successful query adds one.
  ULONG held = 1;
  for (const Case& c : cases) {
    void* found = nullptr;
    ASSERT_EQ(c.asked->QueryInterface(c.iid, &found), S_OK);
    EXPECT_EQ(found, c.expected);
    ++held;
  }
  // A failed query nulls the output, and a null output pointer gives E_POINTER.
  void* none = first;
  EXPECT_EQ(second->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(first->QueryInterface(IID_FIRST, nullptr), E_POINTER);
  EXPECT_EQ(second->second(), 2);

  // The count is shared: releases through second count down to 1 without destroying, and the last
  // release, through first, destroys.
  EXPECT_EQ(first->AddRef(), held + 1);
  for (ULONG left = held + 1; left-- > 1;) {
    EXPECT_EQ(second->Release(), left);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

}  // namespace
