/*
 * Encrypts and decrypts byte strings with AES-256-GCM and wraps the result in Base64 text for
 * settings files. The key is derived afresh on each call from the user's key material. A blob is
 * the magic, a 12-byte random IV, the ciphertext and a 16-byte tag, so it is 33 bytes longer than
 * its plain text. protect and unprotect each call workingKey and then startGcm, and the text
 * functions add UTF-8 and Base64 around them. A failure at any step gives nullopt, never partial
 * output.
 */
#include "DataProtection.h"

#include "DataProtectionKey.h"

#include <QDebug>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>

namespace vx::dataprotection {
namespace {

// "TVDP" and the format's version.
const QByteArray kMagic("TVDP\x01", 5);
constexpr int kIvBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyBytes = 32;
// The salt is the same everywhere, so keys differ only through the key file and the info string.
const QByteArray kSalt("tavro data protection v1");

// Deleters for unique_ptr, so that each OpenSSL object is freed on every early return.
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct KdfFree
{
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree
{
    void operator()(EVP_KDF_CTX *context) const { EVP_KDF_CTX_free(context); }
};

auto bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

auto bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// HKDF-SHA256 over the file's key, bound to this user and this machine.
std::optional<QByteArray> workingKey()
{
    const std::optional<KeyMaterial> material = loadKeyMaterial();
    if (!material)
        return std::nullopt;

    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context)
        return std::nullopt;

    // The inputs are copied because OSSL_PARAM takes non-const pointers.
    QByteArray fileKey = material->fileKey;
    QByteArray salt = kSalt;
    // For example, user 1000 gives "uid:1000\nmachine:" followed by the machine id.
    QByteArray info = "uid:" + QByteArray::number(material->userId) + "\nmachine:" + material->machineId;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, fileKey.data(), size_t(fileKey.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    // The requested length fixes the HKDF output at 32 bytes, the AES-256 key size.
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), bytes(key), size_t(key.size()), params) != 1)
        return std::nullopt;
    return key;
}

// AES-256-GCM set up in either direction, with the magic as authenticated
// data so that it cannot be swapped for another format's.
CipherContext startGcm(const QByteArray &key, const QByteArray &iv, bool encrypt)
{
    // GCM needs the IV length set before the key and IV, hence the two init calls. Feeding the
    // magic with a null output buffer makes it authenticated data only. Any failed step yields an
    // empty context.
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1
        || EVP_CipherUpdate(context.get(), nullptr, &length, bytes(kMagic), int(kMagic.size())) != 1)
        return CipherContext();
    return context;
}

bool hasBlobForm(const QByteArray &blob)
{
    // The minimum is 33 bytes, because an empty plain text has no ciphertext at all.
    return blob.size() >= kMagic.size() + kIvBytes + kTagBytes && blob.startsWith(kMagic);
}

// A settings value as the Base64 of a blob; nullopt when it is not Base64.
std::optional<QByteArray> blobOfText(const QString &text)
{
    // Decoding stops at any non-Base64 character. toLatin1 turns characters outside Latin-1 into
    // question marks, which then fail.
    const auto blob = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return blob ? std::optional<QByteArray>(*blob) : std::nullopt;
}

} // namespace

std::optional<QByteArray> protect(const QByteArray &plain)
{
    const std::optional<QByteArray> key = workingKey();
    if (!key)
        return std::nullopt;

    // Each call draws a fresh IV, so protecting the same data twice gives different blobs. A
    // failing random source gives nullopt rather than an IV of unset bytes.
    QByteArray iv(kIvBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(iv), kIvBytes) != 1)
        return std::nullopt;

    const CipherContext context = startGcm(*key, iv, true);
    if (!context)
        return std::nullopt;

    int length = 0;
    // GCM adds no padding, so the extra tag-sized room is more than enough. The buffer is cut to
    // what was actually written.
    QByteArray cipher(plain.size() + kTagBytes, Qt::Uninitialized);
    int written = 0;
    // An empty input skips the update and only finalises, giving a blob of magic, IV and tag.
    if (!plain.isEmpty()) {
        if (EVP_EncryptUpdate(context.get(), bytes(cipher), &length, bytes(plain), int(plain.size())) != 1)
            return std::nullopt;
        written = length;
    }
    if (EVP_EncryptFinal_ex(context.get(), bytes(cipher) + written, &length) != 1)
        return std::nullopt;
    written += length;

    // The tag is available only after finalising, and it covers both the magic and the ciphertext.
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    cipher.truncate(written);
    return kMagic + iv + cipher + tag;
}

std::optional<QByteArray> unprotect(const QByteArray &blob)
{
    if (!hasBlobForm(blob))
        return std::nullopt;
    const std::optional<QByteArray> key = workingKey();
    if (!key)
        return std::nullopt;

    // The pieces are cut at fixed offsets. In a 40-byte blob the IV is bytes 5 to 16, the
    // ciphertext bytes 17 to 23, and the tag the last 16.
    const QByteArray iv = blob.mid(kMagic.size(), kIvBytes);
    const qsizetype cipherBytes = blob.size() - kMagic.size() - kIvBytes - kTagBytes;
    const QByteArray cipher = blob.mid(kMagic.size() + kIvBytes, cipherBytes);
    QByteArray tag = blob.right(kTagBytes);

    const CipherContext context = startGcm(*key, iv, false);
    if (!context)
        return std::nullopt;

    int length = 0;
    QByteArray plain(cipher.size() + kTagBytes, Qt::Uninitialized);
    int written = 0;
    if (!cipher.isEmpty()) {
        if (EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(cipher), int(cipher.size())) != 1)
            return std::nullopt;
        written = length;
    }
    // GCM compares the tag inside DecryptFinal, so it must be set before that call. The decrypted
    // bytes are returned only if the comparison passes.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &length) != 1) {
        qWarning() << "[DataProtection] blob does not open: damaged, or protected by another key";
        return std::nullopt;
    }
    written += length;
    plain.truncate(written);
    return plain;
}

std::optional<QString> protectText(const QString &plain)
{
    // An empty secret maps to empty text without loading the key.
    if (plain.isEmpty())
        return QString();
    const std::optional<QByteArray> blob = protect(plain.toUtf8());
    if (!blob)
        return std::nullopt;
    return QString::fromLatin1(blob->toBase64());
}

std::optional<QString> unprotectText(const QString &text)
{
    // Empty text opens as empty without loading the key. Any other text must be Base64 of a
    // well-formed blob that this user's key opens.
    if (text.isEmpty())
        return QString();
    const std::optional<QByteArray> blob = blobOfText(text);
    if (!blob)
        return std::nullopt;
    const std::optional<QByteArray> plain = unprotect(*blob);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

bool isProtectedText(const QString &text)
{
    // Checks the form only and never loads the key material.
    const std::optional<QByteArray> blob = blobOfText(text);
    return blob && hasBlobForm(*blob);
}

} // namespace vx::dataprotection
