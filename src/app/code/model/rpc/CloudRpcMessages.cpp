/*
 * Encodes the cloud service's log report, feedback, scene and script requests with the PbCodec
 * writers, and decodes their replies. A log report nests one separately encoded item per field-2
 * entry. Status replies share one code-and-message decoder. A scene refresh comes back as a list
 * of encoded cards, each decoded on its own.
 */
#include "CloudRpcMessages.h"

#include "PbCodec.h"

namespace {

StatusResponse decodeStatusResponse(const QByteArray &bytes)
{
    const PbFieldMap fields = parsePbFields(bytes);
    // Field 1 is the code and field 2 the message; missing fields leave 0 and an empty text.
    return StatusResponse{pbInt32(fields, 1), pbString(fields, 2)};
}

} // namespace

QByteArray encodeLogReportItem(const LogReportItem &item)
{
    QByteArray out;
    // The 64-bit writer keeps timestamps that do not fit in 32 bits.
    writePbVarint64Field(out, 1, quint64(item.timestamp));
    writePbStringField(out, 2, item.eventName);
    writePbStringField(out, 3, item.machineId);
    writePbStringField(out, 4, item.productName);
    writePbStringField(out, 5, item.appVersion);
    writePbStringField(out, 6, item.osVersion);
    writePbStringField(out, 7, item.platform);
    writePbStringField(out, 8, item.properties);
    writePbStringField(out, 9, item.reserved9);
    writePbStringField(out, 10, item.reserved10);
    writePbStringField(out, 11, item.reserved11);
    writePbStringField(out, 12, item.status);
    return out;
}

QByteArray encodeLogReportRequest(const LogReportRequest &request)
{
    QByteArray out;
    writePbVarintField(out, 1, quint32(request.userId));
    // Each item is encoded separately and written as one bytes entry of field 2, in list order, so
    // an empty list sends only the user id.
    for (const LogReportItem &item : request.items)
        writePbBytesField(out, 2, encodeLogReportItem(item));
    return out;
}

StatusResponse decodeLogReportResponse(const QByteArray &bytes)
{
    return decodeStatusResponse(bytes);
}

QByteArray encodeFeedbackCreateRequest(const FeedbackCreateRequest &request)
{
    QByteArray out;
    writePbStringField(out, 1, request.description);
    writePbStringFields(out, 2, request.imageUrls);
    writePbStringField(out, 3, request.contact);
    writePbStringField(out, 4, request.runtimeLogUrl);
    writePbStringField(out, 5, request.crashLogUrl);
    writePbStringField(out, 6, request.deviceReport);
    return out;
}

StatusResponse decodeFeedbackCreateResponse(const QByteArray &bytes)
{
    return decodeStatusResponse(bytes);
}

QByteArray encodeRefreshScenesRequest(const QString &languageCode)
{
    QByteArray out;
    writePbStringField(out, 1, languageCode);
    return out;
}

QList<SceneRefreshResult> decodeSceneRefreshResults(const QByteArray &bytes)
{
    QList<SceneRefreshResult> cards;
    // The repeated parser keeps every field-1 entry. Each entry is one card's bytes, so the result
    // follows the reply's order and is empty when there are none.
    for (const QByteArray &card : pbBytesList(parsePbRepeatedFields(bytes), 1))
        cards.append(decodeSceneRefreshResult(card));
    return cards;
}

SceneRefreshResult decodeSceneRefreshResult(const QByteArray &bytes)
{
    const PbFieldMap fields = parsePbFields(bytes);
    SceneRefreshResult card;
    card.themePackName = pbString(fields, 1);
    card.platform = pbString(fields, 2);
    card.duration = pbString(fields, 3);
    card.dynamicThemeLabel = pbString(fields, 4);
    card.storySeed = pbString(fields, 5);
    return card;
}

QByteArray encodeGenerateCommonScriptRequest(const GenerateCommonScriptRequest &request)
{
    // Field 2 belongs to neither script request.
    QByteArray out;
    writePbStringField(out, 1, request.languageCode);
    writePbStringField(out, 3, request.themePackName);
    writePbStringField(out, 4, request.dynamicThemeLabel);
    writePbStringField(out, 5, request.storySeed);
    writePbStringField(out, 6, request.platform);
    writePbStringField(out, 7, request.duration);
    return out;
}

// The language code comes as its own argument, not from the record. The record's fields start at
// 3, as in the common script request.
QByteArray encodeGenerateCustomScriptRequest(const QString &languageCode, const CustomScriptRequest &request)
{
    QByteArray out;
    writePbStringField(out, 1, languageCode);
    writePbStringField(out, 3, request.theme);
    writePbStringField(out, 4, request.contentType);
    writePbStringField(out, 5, request.platform);
    writePbStringField(out, 6, request.duration);
    // Each list goes through the list writer under its own field, 7 to 9, and the free text closes
    // at field 10.
    writePbStringFields(out, 7, request.genres);
    writePbStringFields(out, 8, request.styles);
    writePbStringFields(out, 9, request.shootingRestrictions);
    writePbStringField(out, 10, request.extraDescription);
    return out;
}

GeneratedScript decodeAiScriptResult(const QByteArray &bytes)
{
    // Single-field parse: fields 1 to 6 each fill one script part, which stays empty when the
    // field is absent.
    const PbFieldMap fields = parsePbFields(bytes);
    GeneratedScript script;
    script.summary = pbString(fields, 1);
    script.story = pbString(fields, 2);
    script.structure = pbString(fields, 3);
    script.scene = pbString(fields, 4);
    script.full = pbString(fields, 5);
    script.storyboard = pbString(fields, 6);
    return script;
}
