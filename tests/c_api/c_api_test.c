/* Calls the entry points through the public header from plain C. */
#include <stdio.h>
#include <stdlib.h>

#include "kivra.h"

static int failures = 0;

static void expect(int cond, const char* what) {
  if (!cond) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  const char* three[] = {"spec", "", ""};
  expect(kivra_load_data(0, NULL, "", "", "", NULL) == 0, "a null specification path is refused");
  expect(kivra_load_data(0, "spec", "", "", NULL, NULL) == 0, "a null switches text is refused");
  expect(kivra_load_data_args(0, three, 3) == 0, "fewer than four arguments are refused");
  expect(kivra_copy_data(0, NULL, "dst") == 0, "a null source is refused");
  expect(kivra_copy_data(0, "no-such-object-file-here", "c_api_copy") == 0,
         "a source that does not open is not copied");
  /* A run over a specification that cannot be opened still takes place. */
  expect(kivra_load_data(0, "no-such-specification-here", "", "", "", NULL) == 1,
         "a load run takes place when the arguments are given");
  /* No loader component is registered and no link tool installed here. */
  expect(kivra_load_corvid_sim_proj(1, "project", NULL, 1) == 0,
         "the corvid loader is not created when it is not registered");
  expect(kivra_load_plover_sim_proj(1, NULL, "second", 0) == 1,
         "the link tool call returns 1 even when the tool cannot be started");
  expect(kivra_load_plover_sim_proj_with_no_gui(1, "project", "second", 1) == 1,
         "the link tool call without window returns 1 likewise");
  if (failures == 0) printf("c api: all checks passed\n");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
