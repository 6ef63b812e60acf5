// Set the properties of this object to the parameter values
var data = {
  "add.Value": 0.0,
  "gain.Gain": 0.0,
  "gain.Smoothing": 20.0,
  "gain.ResetValue": 0.0
};