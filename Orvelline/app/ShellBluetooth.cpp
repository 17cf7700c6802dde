// The Bluetooth verbs. The channel answers only this user's endpoints and
// replies to the asker alone; the item is read and clicked on the main thread.
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/bluetooth/BluetoothItem.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

void Shell::armBluetoothVerbs() {
    RemoteVerb::handle(RemoteVerb::bluetoothName(), [](const platform::Notification&, RemoteVerb::Reply reply) {
        platform::MainLoop::post([reply = std::move(reply)] {
            BluetoothItem::answerReading(
                [reply](const std::string& summary, bool landed, bool attempted) { reply(summary, landed, attempted); });
        });
    });
    RemoteVerb::handle(RemoteVerb::bluetoothRowName(), [](const platform::Notification& request, RemoteVerb::Reply reply) {
        platform::MainLoop::post(
            [reply = std::move(reply), device = request.stringValue("device"), connect = request.boolValue("connected")] {
                BluetoothItem::answerRow(device, connect, [reply](const std::string& summary, bool landed, bool attempted) {
                    reply(summary, landed, attempted);
                });
            });
    });
}

} // namespace orv
