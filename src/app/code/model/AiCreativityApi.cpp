/*
 * Sends the scene assistant's three RPC methods, each request carrying the code of the current
 * interface language. Every call goes through callAnonymously, which targets the region's API host
 * and logs and formats failures. generate adds the script decoding shared by both script methods.
 * refreshScenes decodes scene lists itself and treats an empty list as a failure.
 */
#include "AiCreativityApi.h"

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/RpcClient.h"

#include <QDebug>

#include <utility>

namespace {

const QString kRefreshScenes = QStringLiteral("aidrama.refreshScenes");
const QString kGenerateCommonScript = QStringLiteral("aidrama.generateCommonScript");
const QString kGenerateCustomScript = QStringLiteral("aidrama.generateCustomScript");

// Returns the code of the language loaded now, e.g. "de_DE" for German. It is empty while no
// language is loaded, since kNoLanguage matches none of the codes.
QString currentLanguageCode()
{
    return LanguageManagerV2::languageCode(LanguageManagerV2::getInstance()->currentLanguage());
}

// The assistant is called without an account: user id "0", no token.
void callAnonymously(const QString &method, const QByteArray &body, RpcClient::SuccessCallback onSuccess,
                     AiCreativityApi::ErrorCallback onError)
{
    // A failure is passed on as "code:<code> <message>"; for example, code 500 with the message
    // "busy" becomes "code:500 busy". The warning is logged even when onError is empty.
    RpcClient::call(RegionManager::getInstance()->apiHost(), method, QStringLiteral("0"), QString(), body,
                    std::move(onSuccess), [method, onError = std::move(onError)](int code, const QString &message) {
                        qWarning().noquote() << "[AiCreativityApi]" << method << "FAIL"
                                             << "code:" << code << "msg:" << message;
                        if (onError)
                            onError(QStringLiteral("code:%1 %2").arg(code).arg(message));
                    });
}

// The reply is decoded into a GeneratedScript only when a success callback exists; an empty
// callback skips the decoding entirely.
void generate(const QString &method, const QByteArray &body,
              std::function<void(AiCreativityApi::GeneratedScript)> onSuccess, AiCreativityApi::ErrorCallback onError)
{
    callAnonymously(
        method, body,
        [onSuccess = std::move(onSuccess)](const QByteArray &reply) {
            if (onSuccess)
                onSuccess(decodeAiScriptResult(reply));
        },
        std::move(onError));
}

} // namespace

AiCreativityApi::AiCreativityApi(QObject *parent)
    : QObject(parent)
{
}

void AiCreativityApi::refreshScenes(std::function<void(QList<SceneRefreshResult>)> onSuccess, ErrorCallback onError)
{
    // A copy is made before onError is moved into the failure path, so an empty reply and an RPC
    // failure both report through the same callback.
    ErrorCallback emptyError = onError;
    callAnonymously(
        kRefreshScenes, encodeRefreshScenesRequest(currentLanguageCode()),
        [onSuccess = std::move(onSuccess), emptyError = std::move(emptyError)](const QByteArray &reply) {
            // Both an empty reply and one that decodes to no scenes reach the error callback,
            // never onSuccess.
            const QList<SceneRefreshResult> results = decodeSceneRefreshResults(reply);
            if (results.isEmpty()) {
                if (emptyError)
                    emptyError(QStringLiteral("场景刷新返回为空"));
                return;
            }
            if (onSuccess)
                onSuccess(results);
        },
        std::move(onError));
}

void AiCreativityApi::generateCommonScript(const QString &themePackName,
                                           const QString &dynamicThemeLabel,
                                           const QString &storySeed,
                                           const QString &platform,
                                           const QString &duration,
                                           std::function<void(GeneratedScript)> onSuccess,
                                           ErrorCallback onError)
{
    // The language is taken from the interface at call time rather than passed in, so a language
    // switch between calls changes the script's language.
    GenerateCommonScriptRequest request;
    request.languageCode = currentLanguageCode();
    request.themePackName = themePackName;
    request.dynamicThemeLabel = dynamicThemeLabel;
    request.storySeed = storySeed;
    request.platform = platform;
    request.duration = duration;
    generate(kGenerateCommonScript, encodeGenerateCommonScriptRequest(request), std::move(onSuccess),
             std::move(onError));
}

void AiCreativityApi::generateCustomScript(const CustomScriptRequest &request,
                                           std::function<void(GeneratedScript)> onSuccess,
                                           ErrorCallback onError)
{
    // Same flow as generateCommonScript, except that the caller builds the request and only the
    // language code is added here.
    generate(kGenerateCustomScript, encodeGenerateCustomScriptRequest(currentLanguageCode(), request),
             std::move(onSuccess), std::move(onError));
}
