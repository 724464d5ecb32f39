#pragma once
// An acoustic or eigenvector family written by the builder and opened by the raw reader of its
// word size (the double-precision reader for 8-byte words).

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/item_probe.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace zqacoustic {

struct Family {
  zqtest::TempDir dir{"acoustic"};
  std::string base;
  std::unique_ptr<V7plotReaderImpRaw> reader;

  explicit Family(const zqfix::AcousticFamilySpec& spec) {
    base = zqfix::WriteAcousticFamily(dir.path(), "v7plot", spec);
    if (spec.format.wordBytes == 8)
      reader = std::make_unique<V7plotReaderImpRawDouble>(base);
    else
      reader = std::make_unique<V7plotReaderImpRaw>(base);
  }

  template <class T>
  std::vector<T> Get(int type, const V7P_Parameter& p, std::size_t n) {
    return zqtest::GetItem<T>(*reader, type, p, n);
  }
  void ExpectError(int type, const V7P_Parameter& p, const std::string& message, int code) {
    zqtest::ExpectItemError(*reader, type, p, message, code, true);
  }
};

inline V7P_Parameter At(int ist, int fieldPoint = -1) {
  V7P_Parameter p;
  p.ist = ist;
  p.ifieldpoint = fieldPoint;
  return p;
}

}  // namespace zqacoustic
