#include "obs_compat.h"

#include <callback/calldata.h>
#include <callback/signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#if LIBOBS_API_MAJOR_VER < 30

namespace {

// --- source UUIDs ----------------------------------------------------------

struct UuidEntry
{
    std::string uuid;
    obs_weak_source_t *weak = nullptr;
};

// A source's entry lives from its first UUID until its "destroy" signal. The
// signal handler takes the table lock, so while the lock is held and an
// entry exists, the entry's source is not freed.
struct UuidTable
{
    std::mutex mutex;
    std::unordered_map<const obs_source_t *, UuidEntry> bySource;
    std::unordered_map<std::string, const obs_source_t *> byUuid;
};

UuidTable &uuidTable()
{
    // Never destroyed: engine threads may destroy sources while the process
    // exits.
    static auto *table = new UuidTable;
    return *table;
}

std::string newUuidText()
{
    std::random_device random;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t value = random();
        std::memcpy(bytes + i, &value, 4);
    }
    bytes[6] = uint8_t((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return text;
}

void onSourceDestroyed(void *, calldata_t *data)
{
    const auto *source = static_cast<const obs_source_t *>(calldata_ptr(data, "source"));
    UuidTable &table = uuidTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.bySource.find(source);
    if (found == table.bySource.end())
        return;
    const auto owner = table.byUuid.find(found->second.uuid);
    if (owner != table.byUuid.end() && owner->second == source)
        table.byUuid.erase(owner);
    obs_weak_source_release(found->second.weak);
    table.bySource.erase(found);
}

// The entry of a source, created with a fresh UUID when missing. Lock held.
UuidEntry &entryLocked(UuidTable &table, const obs_source_t *source)
{
    const auto found = table.bySource.find(source);
    if (found != table.bySource.end())
        return found->second;

    auto *mutableSource = const_cast<obs_source_t *>(source);
    std::string uuid = newUuidText();
    while (table.byUuid.count(uuid))
        uuid = newUuidText();
    UuidEntry &entry = table.bySource[source];
    entry.uuid = uuid;
    entry.weak = obs_source_get_weak_source(mutableSource);
    table.byUuid[uuid] = source;
    signal_handler_connect(obs_source_get_signal_handler(source), "destroy", onSourceDestroyed,
                           nullptr);
    return entry;
}

// Gives the source the UUID unless another live source holds it.
void adoptUuid(obs_source_t *source, const char *text)
{
    if (!source || !obs_compat::isUuidText(text))
        return;
    std::string uuid(text);
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });

    UuidTable &table = uuidTable();
    std::lock_guard lock(table.mutex);
    const auto holder = table.byUuid.find(uuid);
    if (holder != table.byUuid.end() && holder->second != source) {
        const UuidEntry &held = table.bySource.at(holder->second);
        if (!obs_weak_source_expired(held.weak) && !obs_source_removed(holder->second)) {
            blog(LOG_WARNING, "Source '%s' keeps a new UUID: %s belongs to source '%s'",
                 obs_source_get_name(source), uuid.c_str(), obs_source_get_name(holder->second));
            return;
        }
    }
    UuidEntry &entry = entryLocked(table, source);
    const auto previous = table.byUuid.find(entry.uuid);
    if (previous != table.byUuid.end() && previous->second == source)
        table.byUuid.erase(previous);
    // Same length as before: the text is rewritten in place, so a pointer an
    // earlier caller holds stays valid.
    entry.uuid = uuid;
    table.byUuid[uuid] = source;
}

// --- main-rendered callbacks --------------------------------------------------

struct RenderedCallback
{
    void (*rendered)(void *);
    void *param;
    // Cleared on removal; the engine may still run its tick until the tick
    // is taken out.
    bool live = true;
};

// The engine runs tick callbacks under its draw-callback lock and a
// rendered callback needs the graphics context: a tick takes the two in that
// order. Removal therefore never waits for the draw-callback lock while the
// caller holds the graphics context (the canvas preview's teardown does):
// the callback is switched off under this table's lock, which a tick takes
// only inside the graphics context, and its tick is taken out of the engine
// later, by a call made outside the graphics context.
struct RenderedCallbacks
{
    // Recursive: a callback may add or remove callbacks.
    std::recursive_mutex mutex;
    std::vector<RenderedCallback *> list;
    // Switched off, their ticks still in the engine.
    std::vector<RenderedCallback *> retired;
};

RenderedCallbacks &renderedCallbacks()
{
    static auto *callbacks = new RenderedCallbacks;
    return *callbacks;
}

// Runs on the graphics thread from the engine's tick, before the frame's
// rendering, with the engine's draw-callback lock held.
void renderedTick(void *param, float)
{
    auto *callback = static_cast<RenderedCallback *>(param);
    obs_enter_graphics();
    {
        RenderedCallbacks &callbacks = renderedCallbacks();
        std::lock_guard lock(callbacks.mutex);
        if (callback->live)
            callback->rendered(callback->param);
    }
    obs_leave_graphics();
}

// Takes the retired callbacks' ticks out of the engine, unless the calling
// thread holds the graphics context (a tick may be waiting for it while it
// holds the lock the removal takes).
void releaseRetiredTicks()
{
    if (gs_get_context())
        return;
    std::vector<RenderedCallback *> released;
    {
        RenderedCallbacks &callbacks = renderedCallbacks();
        std::lock_guard lock(callbacks.mutex);
        released.swap(callbacks.retired);
    }
    for (RenderedCallback *callback : released) {
        obs_remove_tick_callback(renderedTick, callback);
        delete callback;
    }
}

} // namespace

const char *obs_source_get_uuid(const obs_source_t *source)
{
    if (!source)
        return nullptr;
    UuidTable &table = uuidTable();
    std::lock_guard lock(table.mutex);
    return entryLocked(table, source).uuid.c_str();
}

obs_source_t *obs_get_source_by_uuid(const char *uuid)
{
    if (!obs_compat::isUuidText(uuid))
        return nullptr;
    std::string key(uuid);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });

    obs_source_t *source = nullptr;
    {
        UuidTable &table = uuidTable();
        std::lock_guard lock(table.mutex);
        const auto found = table.byUuid.find(key);
        if (found == table.byUuid.end())
            return nullptr;
        source = obs_weak_source_get_source(table.bySource.at(found->second).weak);
    }
    // Released outside the lock: the last reference runs the destroy handler.
    if (source && obs_source_removed(source)) {
        obs_source_release(source);
        return nullptr;
    }
    return source;
}

void obs_sceneitem_get_info2(const obs_sceneitem_t *item, struct obs_transform_info *info)
{
    obs_sceneitem_get_info(item, info);
}

void obs_sceneitem_set_info2(obs_sceneitem_t *item, const struct obs_transform_info *info)
{
    obs_sceneitem_set_info(item, info);
}

struct obs_canvas
{
    obs_data_t *info = nullptr;
};

obs_canvas_t *obs_load_canvas(obs_data_t *data)
{
    if (!data)
        return nullptr;
    auto *canvas = new obs_canvas;
    obs_data_addref(data);
    canvas->info = data;
    return canvas;
}

obs_data_t *obs_save_canvas(obs_canvas_t *canvas)
{
    if (!canvas)
        return nullptr;
    obs_data_addref(canvas->info);
    return canvas->info;
}

void obs_canvas_remove(obs_canvas_t *)
{
    // Nothing of it is in the engine.
}

void obs_canvas_release(obs_canvas_t *canvas)
{
    if (!canvas)
        return;
    obs_data_release(canvas->info);
    delete canvas;
}

void obs_canvas_enum_scenes(obs_canvas_t *, bool (*)(void *, obs_source_t *), void *)
{
    // Such a canvas holds no scenes.
}

bool obs_data_save_json_pretty_safe(obs_data_t *data, const char *file, const char *temp_ext,
                                    const char *backup_ext)
{
    return obs_data_save_json_safe(data, file, temp_ext, backup_ext);
}

void obs_add_main_rendered_callback(void (*rendered)(void *param), void *param)
{
    if (!rendered)
        return;
    releaseRetiredTicks();
    auto *callback = new RenderedCallback{rendered, param};
    {
        RenderedCallbacks &callbacks = renderedCallbacks();
        std::lock_guard lock(callbacks.mutex);
        callbacks.list.push_back(callback);
    }
    // Outside our lock: a running tick holds the engine's lock and may call
    // back into this table.
    obs_add_tick_callback(renderedTick, callback);
}

void obs_remove_main_rendered_callback(void (*rendered)(void *param), void *param)
{
    {
        RenderedCallbacks &callbacks = renderedCallbacks();
        // Waits for a call in flight: a tick calls under this lock. With the
        // graphics context held no tick is inside its call.
        std::lock_guard lock(callbacks.mutex);
        const auto found =
            std::find_if(callbacks.list.begin(), callbacks.list.end(), [&](RenderedCallback *c) {
                return c->rendered == rendered && c->param == param;
            });
        if (found == callbacks.list.end())
            return;
        (*found)->live = false;
        callbacks.retired.push_back(*found);
        callbacks.list.erase(found);
    }
    releaseRetiredTicks();
}

namespace obs_compat {

namespace {

struct SaveFilter
{
    obs_save_source_filter_cb cb;
    void *data;
    std::vector<std::string> uuids;
};

// obs_save_sources_filtered saves exactly the sources its filter accepts, in
// the order the filter sees them.
bool saveFilter(void *param, obs_source_t *source)
{
    auto *filter = static_cast<SaveFilter *>(param);
    if (filter->cb && !filter->cb(filter->data, source))
        return false;
    filter->uuids.emplace_back(obs_source_get_uuid(source));
    return true;
}

struct LoadState
{
    obs_data_array_t *array;
    std::vector<bool> used;
    obs_load_source_cb cb;
    void *data;
};

// Called once every element has become a source, so the elements carry the
// names the sources ended up with.
void sourceLoaded(void *param, obs_source_t *source)
{
    auto *state = static_cast<LoadState *>(param);
    const char *name = obs_source_get_name(source);
    for (size_t i = 0; name && i < state->used.size(); ++i) {
        if (state->used[i])
            continue;
        obs_data_t *element = obs_data_array_item(state->array, i);
        const bool same = std::strcmp(obs_data_get_string(element, "name"), name) == 0;
        if (same) {
            state->used[i] = true;
            adoptUuid(source, obs_data_get_string(element, "uuid"));
        }
        obs_data_release(element);
        if (same)
            break;
    }
    if (state->cb)
        state->cb(state->data, source);
}

} // namespace

obs_data_array_t *saveSourcesFiltered(obs_save_source_filter_cb cb, void *data)
{
    SaveFilter filter{cb, data, {}};
    obs_data_array_t *array = obs_save_sources_filtered(saveFilter, &filter);
    const size_t count = obs_data_array_count(array);
    if (count != filter.uuids.size()) {
        blog(LOG_WARNING, "Saved %zu sources for %zu identifiers; identifiers not saved", count,
             filter.uuids.size());
        return array;
    }
    for (size_t i = 0; i < count; ++i) {
        obs_data_t *element = obs_data_array_item(array, i);
        obs_data_set_string(element, "uuid", filter.uuids[i].c_str());
        obs_data_release(element);
    }
    return array;
}

void loadSources(obs_data_array_t *array, obs_load_source_cb cb, void *privateData)
{
    LoadState state{array, std::vector<bool>(obs_data_array_count(array), false), cb,
                    privateData};
    obs_load_sources(array, sourceLoaded, &state);
}

} // namespace obs_compat

#else

namespace obs_compat {

obs_data_array_t *saveSourcesFiltered(obs_save_source_filter_cb cb, void *data)
{
    return obs_save_sources_filtered(cb, data);
}

void loadSources(obs_data_array_t *array, obs_load_source_cb cb, void *privateData)
{
    obs_load_sources(array, cb, privateData);
}

} // namespace obs_compat

#endif

namespace obs_compat {

bool isUuidText(const char *text)
{
    if (!text || std::strlen(text) != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

} // namespace obs_compat
