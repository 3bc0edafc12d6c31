// What the extraction module is told beside its requests: the archives the installation in hand
// will have it extract, so that it shows one progress for all of them and reads each before its
// turn. setup.exe's module implements it; the requests themselves stay as they are.
#pragma once

#include <string>
#include <vector>

namespace zeq {

class ExtractionPlan {
 public:
  virtual ~ExtractionPlan() = default;
  // The installation will extract these archives in this order, each named as its request will
  // name it (Windows-1252, trailing blanks trimmed). Replaces any earlier plan.
  virtual void plan_archives(const std::vector<std::string>& archives) = 0;
  // Another window is about to wait for the user: the progress makes way for it until the next
  // archive is extracted. The plan stands.
  virtual void make_way() = 0;
  // The installation is over, whole or not: the progress goes and the plan with it.
  virtual void end_plan() = 0;
};

}  // namespace zeq
