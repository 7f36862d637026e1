/* kivra: loads the results of a process-simulation report into object files.
 *
 * This is the library's only published interface. Every function runs on the
 * caller's thread and returns 1 when it did its work and 0 when it did not.
 * One load at a time: a call made while another load is running is not
 * supported. Texts are 8-bit, terminated by a zero byte. */
#ifndef KIVRA_H_
#define KIVRA_H_

#include <stdint.h>

#if defined(KIVRA_BUILDING)
#define KIVRA_EXPORT __attribute__((visibility("default")))
#else
#define KIVRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Loads one report. `parent` is the caller's window handle (passed on to the
 * selection dialog of a preview, otherwise unused). `spec` names the mapping
 * specification object file; `report` and `output`, when not empty, replace the
 * report and output object file it names. `switches` is empty (searches of
 * "_s_all_"), a preview switch beginning "-p", or the name of the object that
 * lists the searches. `selection` may be NULL.
 * Returns 0 when a required text is NULL or the preview or selection step says
 * not to load; otherwise 1 after a load run, whether or not the load succeeded
 * (its outcome is shown in the status window and written to the output report). */
KIVRA_EXPORT int kivra_load_data(intptr_t parent, const char* spec, const char* report,
                                 const char* output, const char* switches, const char* selection);

/* kivra_load_data with its texts in an array: args[0..3] are spec, report,
 * output and switches; args[4], when count is 5 or more, the selection path.
 * Returns 0 at once when count is below 4. */
KIVRA_EXPORT int kivra_load_data_args(intptr_t parent, const char* const* args, int count);

/* Copies the object file `source` into `destination` (paths without the file
 * extension). Returns 1 when the copy was made and the destination opens. */
KIVRA_EXPORT int kivra_copy_data(intptr_t parent, const char* source, const char* destination);

/* The simulator project loaders hand a project file to a loader outside the
 * library. They take the same four arguments; a NULL text reads as empty.
 *
 * kivra_load_corvid_sim_proj creates the registered corvid loader component
 * and passes it `project` and the low 16 bits of `flag`, then, when the
 * loader lets the load go on, `first` (as a signed 64-bit number) and
 * `second`. Returns 1 when the loader took all of them, 0 when it could not
 * be created (the reason is written to standard output), ended the load or
 * failed. */
KIVRA_EXPORT int kivra_load_corvid_sim_proj(int first, const char* project, const char* second,
                                            int flag);

/* Start the host's link tool with `project` and `second` on its command line
 * and wait for it to end; the second also passes `first` and whether `flag`
 * is set, and asks the tool to run without its window. Both return 1, whether
 * or not the tool could be started. */
KIVRA_EXPORT int kivra_load_plover_sim_proj(int first, const char* project, const char* second,
                                            int flag);
KIVRA_EXPORT int kivra_load_plover_sim_proj_with_no_gui(int first, const char* project,
                                                        const char* second, int flag);

#ifdef __cplusplus
}
#endif

#endif /* KIVRA_H_ */
