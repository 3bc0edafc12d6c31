// A harness over registry files on the host, for the tests of the registry files and of the
// versions list, and the names those tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/fakes.h"
#include "support/host_record_files.h"
#include "support/texts.h"

namespace zeq::testing {

class OverHostRegistry : public ::testing::Test {
 protected:
  OverHostRegistry() : h(std::make_unique<HostRecordFiles>()) {}

  HostRecordFiles& files() { return static_cast<HostRecordFiles&>(*h.record_files); }
  zeq::Run& run() { return *h.run; }

  Harness h;
};

}  // namespace zeq::testing

namespace zeq {

using testing::blank_registry_line;
using testing::HostRecordFiles;
using testing::mf_file;
using testing::padded80;
using testing::registry_line;
using testing::rm_file;
using testing::row;

}  // namespace zeq
