/*
 * Writes the account service's request records as protobuf-style bytes and reads its replies back,
 * using the PbCodec helpers. Encoders append fields in ascending number order. Numbers go out as
 * varints of their 32-bit pattern, so a negative id is sent as its unsigned form. Decoders parse
 * the bytes into a field map once and then pick members by field number. The user message uses the
 * repeated-field parser so that its list members keep every occurrence.
 */
#include "AccountRpcMessages.h"

#include "PbCodec.h"

namespace {

// The messages that are a text and a text.
QByteArray encodeTwoTexts(const QString &first, const QString &second)
{
    QByteArray out;
    // In every message that uses this layout, field 1 holds the identifier (phone or email) and
    // field 2 the secret or code.
    writePbStringField(out, 1, first);
    writePbStringField(out, 2, second);
    return out;
}

// The messages that are a user id and three texts.
QByteArray encodeUserAndThreeTexts(qint32 userId, const QString &second, const QString &third, const QString &fourth)
{
    QByteArray out;
    // The cast keeps the bit pattern: userId -1 is written as 4294967295, and 0 is the default id.
    writePbVarintField(out, 1, quint32(userId));
    writePbStringField(out, 2, second);
    writePbStringField(out, 3, third);
    writePbStringField(out, 4, fourth);
    return out;
}

QByteArray encodeTextAndNumber(const QString &text, qint32 number)
{
    QByteArray out;
    writePbStringField(out, 1, text);
    writePbVarintField(out, 2, quint32(number));
    return out;
}

} // namespace

QByteArray encodeLoginWithPhonePwdRequest(const LoginWithPhonePwdRequest &request)
{
    return encodeTwoTexts(request.phone, request.password);
}

QByteArray encodeLoginWithVerifyCodeByPhoneRequest(const LoginWithVerifyCodeByPhoneRequest &request)
{
    return encodeTwoTexts(request.phone, request.code);
}

QByteArray encodeLoginWithEmailPwdRequest(const LoginWithEmailPwdRequest &request)
{
    return encodeTwoTexts(request.email, request.password);
}

QByteArray encodeLoginWithVerifyCodeRequest(const LoginWithVerifyCodeRequest &request)
{
    return encodeTwoTexts(request.email, request.code);
}

QByteArray encodeLoginWithGoogleOrAppleRequest(const LoginWithGoogleOrAppleRequest &request)
{
    QByteArray out;
    // The provider goes out as a plain varint, for example AccountProvider::Apple as 2 in field 1.
    writePbVarintField(out, 1, quint32(request.provider));
    writePbStringField(out, 2, request.idToken);
    return out;
}

QByteArray encodeRegisterRequest(const RegisterAccountRequest &request)
{
    QByteArray out;
    // The register type leads, and all five text members follow in fixed slots whatever the type;
    // which of them are filled is the caller's choice.
    writePbVarintField(out, 1, quint32(request.registerType));
    writePbStringField(out, 2, request.idToken);
    writePbStringField(out, 3, request.email);
    writePbStringField(out, 4, request.password);
    writePbStringField(out, 5, request.code);
    writePbStringField(out, 6, request.phone);
    return out;
}

QByteArray encodeLoginOutRequest(const LoginOutRequest &request)
{
    QByteArray out;
    writePbVarintField(out, 1, quint32(request.userId));
    return out;
}

QByteArray encodeResetPwdRequest(const ResetPwdRequest &request)
{
    return encodeUserAndThreeTexts(request.userId, request.email, request.newPassword, request.code);
}

QByteArray encodeResetPwdByPhoneRequest(const ResetPwdByPhoneRequest &request)
{
    return encodeUserAndThreeTexts(request.userId, request.phone, request.newPassword, request.code);
}

QByteArray encodeBindNewEmailRequest(const BindNewEmailRequest &request)
{
    // The old value goes in field 2 and the new one in field 3, the same slots the reset messages
    // use for the contact and the new password.
    return encodeUserAndThreeTexts(request.userId, request.oldEmail, request.newEmail, request.code);
}

QByteArray encodeBindNewPhoneRequest(const BindNewPhoneRequest &request)
{
    return encodeUserAndThreeTexts(request.userId, request.oldPhone, request.newPhone, request.code);
}

QByteArray encodeSendVerifyCodeRequest(const SendVerifyCodeRequest &request)
{
    // Unlike the other numeric members, purpose follows the text, in field 2; for example,
    // VerifyCodePurpose::BindNewEmail is sent as 6.
    return encodeTextAndNumber(request.email, request.purpose);
}

QByteArray encodeSendVerifyCodeByPhoneRequest(const SendVerifyCodeByPhoneRequest &request)
{
    return encodeTextAndNumber(request.phone, request.purpose);
}

QByteArray encodeCheckVerifyCodeRequest(const CheckVerifyCodeRequest &request)
{
    return encodeTwoTexts(request.email, request.code);
}

QByteArray encodeCheckVerifyCodeByPhoneRequest(const CheckVerifyCodeByPhoneRequest &request)
{
    return encodeTwoTexts(request.phone, request.code);
}

QByteArray encodeGetUserInfoRequest(const GetUserInfoRequest &request)
{
    QByteArray out;
    writePbVarintField(out, 1, quint32(request.userId));
    writePbStringField(out, 2, request.reserved);
    return out;
}

QByteArray encodeRefreshUserTokenRequest(const RefreshUserTokenRequest &request)
{
    QByteArray out;
    writePbVarintField(out, 1, quint32(request.userId));
    writePbStringField(out, 2, request.token);
    return out;
}

QByteArray encodeUpdateProfileRequest(const UpdateProfileRequest &request)
{
    QByteArray out;
    writePbVarintField(out, 1, quint32(request.userId));
    writePbStringField(out, 2, request.nickname);
    writePbStringField(out, 3, request.headimg);
    writePbVarintField(out, 4, quint32(request.gender));
    // reserved5 goes through the list writer under field 5, unlike the single-text reserved6 in
    // field 6.
    writePbStringFields(out, 5, request.reserved5);
    writePbStringField(out, 6, request.reserved6);
    return out;
}

UserInfoMessage decodeUserInfo(const QByteArray &bytes)
{
    // Single members take the first occurrence of their field here.
    const PbRepeatedFieldMap fields = parsePbRepeatedFields(bytes);
    UserInfoMessage user;
    user.userId = pbInt32(fields, 1);
    user.nickname = pbString(fields, 2);
    user.email = pbString(fields, 3);
    user.headimg = pbString(fields, 4);
    user.gender = pbInt32(fields, 5);
    user.country = pbString(fields, 6);
    // pbStrings gathers every field-7 entry, in order; the single members read just the first
    // occurrence.
    user.hobbies = pbStrings(fields, 7);
    user.gmail = pbString(fields, 8);
    user.token = pbString(fields, 10);
    // Field 9 is never read. Field 11 is read as 64-bit, so an expiry beyond the 32-bit range
    // keeps its value.
    user.expiresTs = pbInt64(fields, 11);
    user.hobbiesCfg = pbStrings(fields, 12);
    user.phone = pbString(fields, 13);
    return user;
}

LoginResponse decodeLoginResponse(const QByteArray &bytes)
{
    // Replies use the single-field parser. The user message inside field 3 is parsed separately,
    // with its own repeated-field map.
    const PbFieldMap fields = parsePbFields(bytes);
    LoginResponse response;
    response.code = pbInt32(fields, 1);
    response.message = pbString(fields, 2);
    // A missing field 3 gives empty bytes, which decode to a default user with userId 0, so the
    // caller must check code rather than rely on the user.
    response.user = decodeUserInfo(pbBytes(fields, 3));
    return response;
}

GetUserInfoResponse decodeGetUserInfoResponse(const QByteArray &bytes)
{
    const PbFieldMap fields = parsePbFields(bytes);
    GetUserInfoResponse response;
    response.code = pbInt32(fields, 1);
    response.message = pbString(fields, 2);
    response.userBytes = pbBytes(fields, 3);
    return response;
}

RefreshUserTokenResponse decodeRefreshUserTokenResponse(const QByteArray &bytes)
{
    // The token reply carries its expiry in field 4 as 64-bit, matching the user message's field
    // 11.
    const PbFieldMap fields = parsePbFields(bytes);
    RefreshUserTokenResponse response;
    response.code = pbInt32(fields, 1);
    response.message = pbString(fields, 2);
    response.token = pbString(fields, 3);
    response.expiresTs = pbInt64(fields, 4);
    return response;
}
