// Set the properties of this object to the parameter values
var data = {
  "add.Value": 0.0
};