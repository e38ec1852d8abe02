[[PARAMETERS]]
// Icons facing the camera: tile tileIndex.x of the 4 x 4 atlas in albedoMap (row by row from the
// top left), at the node's position and the first column's length as its scale; unlit, cut out
// where the atlas is transparent.
float4 tileIndex = {0.0, 0.0, 0.0, 0.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = None; };

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 viewMat;
uniform mat4 worldMat;
uniform vec4 tileIndex;
attribute vec3 vertPos;
attribute vec2 texCoords0;
varying vec2 tileUV;

void main()
{
	vec3 right = vec3(viewMat[0][0], viewMat[1][0], viewMat[2][0]);
	vec3 up = vec3(viewMat[0][1], viewMat[1][1], viewMat[2][1]);
	float scale = length(worldMat[0].xyz);
	vec3 centre = worldMat[3].xyz;
	vec3 world = centre + (right * vertPos.x + up * vertPos.y) * scale;
	float tile = floor(tileIndex.x + 0.5);
	float column = mod(tile, 4.0);
	float row = floor(tile / 4.0);
	// Image rows are stored from the bottom: the atlas's top row is at v = 1.
	tileUV = vec2((column + texCoords0.x) / 4.0, 1.0 - (row + 1.0 - texCoords0.y) / 4.0);
	gl_Position = viewProjMat * vec4(world, 1.0);
}

[[FS_AMBIENT]]
precision highp float;
uniform sampler2D albedoMap;
varying vec2 tileUV;

void main()
{
	vec4 texel = texture2D(albedoMap, tileUV, -16.0);
	if (texel.a < 0.5)
		discard;
	gl_FragColor = vec4(texel.rgb, 1.0);
}
