/*
 * Moves record fields between C structs and cJSON objects through tables of ulink_json_field
 * entries, each giving a key, a kind and a byte offset. Readers check the item's cJSON type and
 * range and write a field only on success, so a missing or unfitting key leaves the field's
 * earlier value. Writers memcpy each field out at its offset and stop at the first cJSON failure.
 * The list helpers apply one table to records placed entry_size bytes apart.
 */
#include "lib_ulink_json.h"

#include <float.h>
#include <string.h>

/* 2^64: the first double an unsigned 64-bit field cannot hold. */
#define U64_LIMIT 18446744073709551616.0

/* Null for a null object, a missing key or a non-number item, so each reader needs only one check. */
static const cJSON *number_item(const cJSON *object, const char *key)
{
    if (object == NULL)
        return NULL;
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsNumber(item) ? item : NULL;
}

int ulink_json_get_int(const cJSON *object, const char *key, int32_t *out)
{
    const cJSON *item = number_item(object, key);
    if (item == NULL)
        return 0;
    /* cJSON already clamps valueint to the int range. */
    *out = (int32_t)item->valueint;
    return 1;
}

int ulink_json_get_float(const cJSON *object, const char *key, float *out)
{
    const cJSON *item = number_item(object, key);
    if (item == NULL)
        return 0;
    const double v = item->valuedouble;
    /* Written as a negated range test so that NaN, which fails both comparisons, is refused along
       with values beyond float. */
    if (!(v >= -FLT_MAX && v <= FLT_MAX))
        return 0;
    *out = (float)v;
    return 1;
}

int ulink_json_get_u64(const cJSON *object, const char *key, uint64_t *out)
{
    const cJSON *item = number_item(object, key);
    if (item == NULL)
        return 0;
    const double v = item->valuedouble;
    /* The upper bound is exclusive because 2^64 is itself a double; 18446744073709551616.0 is
       refused. Fractions are truncated, so 3.9 gives 3, and negative values and NaN are refused. */
    if (!(v >= 0.0 && v < U64_LIMIT))
        return 0;
    *out = (uint64_t)v;
    return 1;
}

int ulink_json_copy_text(const cJSON *item, char *field, size_t size)
{
    if (!cJSON_IsString(item) || item->valuestring == NULL || size == 0)
        return 0;
    size_t length = strlen(item->valuestring);
    /* Truncates to fit: size 8 and "abcdefghij" store "abcdefg" and the zero. */
    if (length > size - 1)
        length = size - 1;
    memcpy(field, item->valuestring, length);
    field[length] = '\0';
    return 1;
}

int ulink_json_get_text(const cJSON *object, const char *key, char *field, size_t size)
{
    if (object == NULL)
        return 0;
    return ulink_json_copy_text(cJSON_GetObjectItemCaseSensitive(object, key), field, size);
}

void ulink_json_read_fields(const cJSON *object, void *record, const ulink_json_field *fields, size_t count)
{
    if (object == NULL)
        return;
    char *base = (char *)record;
    for (size_t i = 0; i < count; ++i) {
        const ulink_json_field *f = &fields[i];
        /* memcpy through the offset avoids alignment needs on the record's members. */
        char *at = base + f->offset;
        switch (f->kind) {
        case FIELD_KIND_INT: {
            int32_t v;
            if (ulink_json_get_int(object, f->key, &v))
                memcpy(at, &v, sizeof v);
            break;
        }
        case FIELD_KIND_FLOAT: {
            float v;
            if (ulink_json_get_float(object, f->key, &v))
                memcpy(at, &v, sizeof v);
            break;
        }
        case FIELD_KIND_U64: {
            uint64_t v;
            if (ulink_json_get_u64(object, f->key, &v))
                memcpy(at, &v, sizeof v);
            break;
        }
        /* The size comes from FIELD_TEXT's sizeof, so the copy never passes the member. */
        case FIELD_KIND_TEXT:
            (void)ulink_json_get_text(object, f->key, at, f->size);
            break;
        }
    }
}

int ulink_json_add_text(cJSON *object, const char *key, const char *field, size_t size)
{
    char text[512];
    const char *end = (const char *)memchr(field, '\0', size);
    /* With no zero inside the field, size - 1 bytes are taken, so the field's last byte is left
       out. */
    size_t length = end != NULL ? (size_t)(end - field) : size - 1;
    /* The stack copy caps text at 511 bytes, whatever the field size. */
    if (length >= sizeof text)
        length = sizeof text - 1;
    memcpy(text, field, length);
    text[length] = '\0';
    return cJSON_AddStringToObject(object, key, text) != NULL;
}

static int add_field(cJSON *object, const void *record, const ulink_json_field *field)
{
    const char *base = (const char *)record + field->offset;
    switch (field->kind) {
    case FIELD_KIND_INT: {
        int32_t v;
        memcpy(&v, base, sizeof v);
        return cJSON_AddNumberToObject(object, field->key, (double)v) != NULL;
    }
    case FIELD_KIND_FLOAT: {
        float v;
        memcpy(&v, base, sizeof v);
        return cJSON_AddNumberToObject(object, field->key, (double)v) != NULL;
    }
    case FIELD_KIND_U64: {
        uint64_t v;
        memcpy(&v, base, sizeof v);
        return cJSON_AddNumberToObject(object, field->key, (double)v) != NULL;
    }
    case FIELD_KIND_TEXT:
        return ulink_json_add_text(object, field->key, base, field->size);
    }
    /* An unknown kind counts as a failure and stops ulink_json_add_fields. */
    return 0;
}

int ulink_json_add_fields(cJSON *object, const void *record, const ulink_json_field *fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!add_field(object, record, &fields[i]))
            return 0;
    }
    return 1;
}

int ulink_json_add_record_list(cJSON *object, const char *count_key, int32_t count, const char *list_key,
                               const void *entries, size_t entry_size, int32_t max, const ulink_json_field *fields,
                               size_t field_count)
{
    cJSON *list = NULL;
    /* The count key keeps the caller's count as given; only the array is capped below, so a count
       of 12 with max 8 writes 12 and eight entries. */
    if (cJSON_AddNumberToObject(object, count_key, count) == NULL ||
        (list = cJSON_AddArrayToObject(object, list_key)) == NULL)
        return 0;
    if (count > max)
        count = max;
    for (int32_t i = 0; i < count; ++i) {
        cJSON *entry = cJSON_CreateObject();
        if (entry == NULL ||
            !ulink_json_add_fields(entry, (const char *)entries + (size_t)i * entry_size, fields, field_count)) {
            cJSON_Delete(entry);
            return 0;
        }
        /* The list now owns entry; only entries that failed are deleted above. */
        cJSON_AddItemToArray(list, entry);
    }
    return 1;
}

int ulink_json_read_record_list(const cJSON *object, const char *list_key, void *entries, size_t entry_size,
                                int max, const ulink_json_field *fields, size_t field_count)
{
    /* cJSON_GetObjectItem matches case-insensitively, unlike the single-field readers. */
    const cJSON *list = cJSON_GetObjectItem(object, list_key);
    if (!cJSON_IsArray(list))
        return 0;
    int i = 0;
    const cJSON *item = NULL;
    cJSON_ArrayForEach(item, list)
    {
        /* Items that are not objects still use up a slot, so the n-th array item always maps to
           the n-th record. */
        if (i == max)
            break;
        if (cJSON_IsObject(item))
            ulink_json_read_fields(item, (char *)entries + (size_t)i * entry_size, fields, field_count);
        ++i;
    }
    return 1;
}
