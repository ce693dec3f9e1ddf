// Keeps the game library non-empty while the activities are being written.
namespace shapeplay { const char* version() { return "0.1.0"; } }
