// A harness over registry files on the host, for the tests of the registry files and of the
// versions list.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/fakes.h"
#include "support/host_record_files.h"

namespace zeq::testing {

class OverHostRegistry : public ::testing::Test {
 protected:
  OverHostRegistry() : h(std::make_unique<HostRecordFiles>()) {}

  HostRecordFiles& files() { return static_cast<HostRecordFiles&>(*h.record_files); }
  zeq::Run& run() { return *h.run; }

  Harness h;
};

}  // namespace zeq::testing
