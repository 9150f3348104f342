#pragma once
// Ties the draft keeper to the main window: the entry's title, keywords, link and body are
// kept as a draft while it is edited, offered back after a crash, dropped on save or cancel.

class DraftKeeper;
class TMeriloMain;

// Call once the store is open. Offers a draft left by a previous run, then keeps drafts of
// every edit. The keeper belongs to the window.
DraftKeeper *SetUpDrafts(TMeriloMain *window);
