(function () {
  {{@freeze_prototype}}
  {{@pattern}}
  {{@ipc}}
  {{@core}}
  {{@event_dispatch}}
})();
