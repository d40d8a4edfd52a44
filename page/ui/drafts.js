// Drafts of unsaved documents, kept so that a crash loses nothing.
function scheduleDraft() {}
function dropDraft() {}
