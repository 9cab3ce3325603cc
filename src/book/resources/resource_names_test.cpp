/*
 * Checks the names one ResourceNames hands out for clashing, unsafe, mistyped and empty input.
 */
#include "book/resources/resource_names.h"

#include <gtest/gtest.h>

namespace pagequilt::book {
namespace {

TEST(ResourceNamesTest, NamesAreSafeUniqueIgnoringCaseAndSayTheirType) {
  // Shared by the calls below, whose order matters: "LOGO.PNG" gets 3 because two names equal but
  // for case came before it.
  ResourceNames names;
  EXPECT_EQ("Logo.png", names.nameFor("Logo.png", "image/png"));
  EXPECT_EQ("logo-2.png", names.nameFor("logo.png", "image/png"));
  EXPECT_EQ("LOGO-3.png", names.nameFor("LOGO.PNG", "image/png"));
  EXPECT_EQ("a_b_c_d_e_f_g_h.gif", names.nameFor("a?b:c*d|e<f>g\"h.gif", "image/gif"));
  EXPECT_EQ("line_break.css", names.nameFor("line\nbreak.css", "text/css"));
  EXPECT_EQ("caf_.jpg", names.nameFor("caf\xe9.jpg", "image/jpeg"));
  EXPECT_EQ("photo.jpeg", names.nameFor("photo.jpeg", "image/jpeg"));
  EXPECT_EQ("picture.svg", names.nameFor("picture", "image/svg+xml"));
  EXPECT_EQ("get.php.png", names.nameFor("get.php", "image/png"));
  // The leading dot is dropped first, which leaves "png" as a stem without an extension.
  EXPECT_EQ("png.png", names.nameFor(".png", "image/png"));
  EXPECT_EQ("file.css", names.nameFor("", "text/css"));
}

}  // namespace
}  // namespace pagequilt::book
