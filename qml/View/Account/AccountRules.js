.pragma library

// Input rules of the account forms, in the form the library's input takes
// them: records {validate(text) -> bool, message}, checked in order. The
// callers pass the messages translated, so that their bindings follow a
// change of language.

function phone(message) {
    return [{ validate: text => /^1[3-9]\d{9}$/.test(text), message: message }]
}

function email(message) {
    return [{ validate: text => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text), message: message }]
}

// The character rule comes first, so that a short password with a wrong
// character is told about the character.
function password(charsOnlyMessage, tooShortMessage) {
    return [
        { validate: text => /^[a-zA-Z0-9_]+$/.test(text), message: charsOnlyMessage },
        { validate: text => text.length >= 6, message: tooShortMessage }
    ]
}

// Equal to what other() returns at the time of the check; the input
// re-checks when it lists that text among its validation dependencies.
function sameAs(other, message) {
    return [{ validate: text => text === other(), message: message }]
}
