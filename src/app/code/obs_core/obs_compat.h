#pragma once

// What the program uses of newer media-engine (libobs) releases, built on
// the libobs 29 the system provides. Every gap between the two lives here and
// nowhere else:
//
// - source UUIDs: a process-wide table from UUID text (version 4, lower case)
//   to a weak source. A source gets its UUID when first asked or from a
//   loaded file; a destroyed or removed source is no longer found. Saving and
//   loading through obs_compat::saveSourcesFiltered/loadSources carries each
//   source's UUID under the key "uuid", so UUIDs survive a restart.
// - scene-item transforms with crop-to-bounds: libobs 29 has no crop to the
//   bounding box; the info2 calls map to get/set_info with it off.
// - canvases: libobs 29 has one canvas and the program creates no other. A
//   canvas read from a newer engine's file is kept as an opaque handle holding
//   its saved "info" and written back unchanged; it owns no scenes.
// - pretty JSON: saved with libobs 29's safe-save protocol (temporary file,
//   backup). The indentation newer engines add is cosmetic; libobs 29 keeps
//   an object's keys sorted by name, which no reader depends on.
// - main-rendered callbacks: called once per engine frame on the graphics
//   thread inside the graphics context, before that frame renders (so they
//   see the previous frame's output). Removal returns only when no call is in
//   flight, and may be called inside the graphics context.

#include <obs.h>

#if LIBOBS_API_MAJOR_VER < 30

const char *obs_source_get_uuid(const obs_source_t *source);
// A new reference, or null when no live source holds the UUID.
obs_source_t *obs_get_source_by_uuid(const char *uuid);

void obs_sceneitem_get_info2(const obs_sceneitem_t *item, struct obs_transform_info *info);
void obs_sceneitem_set_info2(obs_sceneitem_t *item, const struct obs_transform_info *info);

struct obs_canvas;
typedef struct obs_canvas obs_canvas_t;

// Null for null data.
obs_canvas_t *obs_load_canvas(obs_data_t *data);
// A new reference to the saved "info"; null for a null canvas.
obs_data_t *obs_save_canvas(obs_canvas_t *canvas);
void obs_canvas_remove(obs_canvas_t *canvas);
void obs_canvas_release(obs_canvas_t *canvas);
void obs_canvas_enum_scenes(obs_canvas_t *canvas, bool (*enum_proc)(void *, obs_source_t *),
                            void *param);

bool obs_data_save_json_pretty_safe(obs_data_t *data, const char *file, const char *temp_ext,
                                    const char *backup_ext);

void obs_add_main_rendered_callback(void (*rendered)(void *param), void *param);
void obs_remove_main_rendered_callback(void (*rendered)(void *param), void *param);

#endif

// The 16-bit two-plane 4:2:2 and 4:4:4 output formats (P216, P416) came
// with libobs 29.1; before, their names select the default output format.
#if LIBOBS_API_MAJOR_VER > 29 || (LIBOBS_API_MAJOR_VER == 29 && LIBOBS_API_MINOR_VER >= 1)
#define OBS_COMPAT_HAS_P216_P416 1
#else
#define OBS_COMPAT_HAS_P216_P416 0
#endif

namespace obs_compat {

// obs_save_sources_filtered, each element with the source's "uuid".
obs_data_array_t *saveSourcesFiltered(obs_save_source_filter_cb cb, void *data);
// obs_load_sources; each loaded source takes the "uuid" of its element when
// the text is a UUID that no other live source holds.
void loadSources(obs_data_array_t *array, obs_load_source_cb cb, void *privateData);

// True for the 8-4-4-4-12 hexadecimal form (any case).
bool isUuidText(const char *text);

} // namespace obs_compat
