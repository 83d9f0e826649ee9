/*
 * Moving the fields of a value record to and from JSON objects: shared by
 * the request builders and the parse handlers. Not part of the library's
 * interface.
 */
#ifndef LIB_ULINK_JSON_H
#define LIB_ULINK_JSON_H

#include <stddef.h>
#include <stdint.h>

#include <cJSON.h>

/* How one JSON key maps to a field of a record. */
typedef enum ulink_field_kind {
    FIELD_KIND_INT,   /* int32_t */
    FIELD_KIND_FLOAT, /* float; a JSON number narrowed, widened to double on the way out */
    FIELD_KIND_U64,   /* uint64_t; converted through double */
    FIELD_KIND_TEXT   /* char[size], zero-terminated */
} ulink_field_kind;

typedef struct ulink_json_field {
    const char *key;
    ulink_field_kind kind;
    size_t offset;
    size_t size;
} ulink_json_field;

#define FIELD_INT(type, member, key) {key, FIELD_KIND_INT, offsetof(type, member), 0}
#define FIELD_FLOAT(type, member, key) {key, FIELD_KIND_FLOAT, offsetof(type, member), 0}
#define FIELD_U64(type, member, key) {key, FIELD_KIND_U64, offsetof(type, member), 0}
#define FIELD_TEXT(type, member, key) {key, FIELD_KIND_TEXT, offsetof(type, member), sizeof(((type *)0)->member)}
/* The one field of a command that carries a single int32_t. */
#define FIELD_VALUE(key) {key, FIELD_KIND_INT, 0, 0}
#define FIELD_COUNT(fields) (sizeof(fields) / sizeof((fields)[0]))

/*
 * Readers. Each looks its key up case-sensitively in object (which may be
 * null) and takes the item only when it has the right type; the result is 1
 * when the field was written, 0 when it was left alone. Numbers outside the
 * range of their field count as items of the wrong type, so no conversion
 * ever overflows.
 */
int ulink_json_get_int(const cJSON *object, const char *key, int32_t *out);
int ulink_json_get_float(const cJSON *object, const char *key, float *out);
int ulink_json_get_u64(const cJSON *object, const char *key, uint64_t *out);
/* Copies at most size - 1 bytes and always terminates the field. */
int ulink_json_get_text(const cJSON *object, const char *key, char *field, size_t size);
/* Text of an item that is already looked up: only a string item counts. */
int ulink_json_copy_text(const cJSON *item, char *field, size_t size);

/* Reads every listed key into its field; missing keys leave their fields. */
void ulink_json_read_fields(const cJSON *object, void *record, const ulink_json_field *fields, size_t count);

/* Adds text read no further than its field, also when the field lacks its
 * terminating zero. 1 on success. */
int ulink_json_add_text(cJSON *object, const char *key, const char *field, size_t size);
/* Adds the listed fields in list order. 1 on success, 0 when cJSON failed. */
int ulink_json_add_fields(cJSON *object, const void *record, const ulink_json_field *fields, size_t count);

/*
 * Adds count_key with count, then list_key as an array of one object per
 * record of entries (entry_size bytes apart), each with the listed fields.
 * The array holds no more than max entries, whatever count says, and none
 * when count is negative. 1 on success, 0 when cJSON failed (object then
 * holds part of the list: the caller drops it).
 */
int ulink_json_add_record_list(cJSON *object, const char *count_key, int32_t count, const char *list_key,
                               const void *entries, size_t entry_size, int32_t max, const ulink_json_field *fields,
                               size_t field_count);

/*
 * Reads the array list_key of object into entries (entry_size bytes apart),
 * at most max of them: the n-th item fills the n-th record when it is an
 * object and leaves it alone otherwise. 0 when list_key is no array.
 */
int ulink_json_read_record_list(const cJSON *object, const char *list_key, void *entries, size_t entry_size,
                                int max, const ulink_json_field *fields, size_t field_count);

#endif /* LIB_ULINK_JSON_H */
