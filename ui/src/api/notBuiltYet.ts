// Commands that the wrappers already call but that are not in the back end's
// table yet. The manifest check (tools/check-manifest.mjs) leaves their calls
// alone and fails once one of them is a command, so that from then on its
// call is checked against the table.
export const commandsNotBuiltYet: readonly string[] = [];
